// Lists: ordered, growable arrays of untyped item pointers. A list owns its slot
// array only; whoever put the items in frees them. Capacity starts at 2 and
// doubles when an append finds the list full, so it never shrinks.

#include "foundation/list.h"

#include <cstdio>
#include <cstdlib>

#include "foundation/report.h"

namespace {

constexpr int32_t initialCapacity = 2;

// A zero-filled slot array, or null when memory runs out.
void** newSlots(int32_t count) {
  return static_cast<void**>(std::calloc(static_cast<size_t>(count), sizeof(void*)));
}

}  // namespace

LIST* LISTNew() {
  auto* list = static_cast<LIST*>(std::calloc(1, sizeof(LIST)));
  if (list == nullptr) { LISTError(); return nullptr; }
  list->items = newSlots(initialCapacity);
  if (list->items == nullptr) { LISTError(); std::free(list); return nullptr; }
  list->capacity = initialCapacity;
  return list;
}

void LISTFree(LIST** list) {
  if (list == nullptr || *list == nullptr) { LISTError(); return; }
  std::free((*list)->items);
  (*list)->items = nullptr;
  (*list)->count = 0;
  (*list)->capacity = 0;
  std::free(*list);
  *list = nullptr;
}

// Appends the item, growing first when every slot is taken.
void LISTAdd(LIST* list, void* item) {
  if (list == nullptr) { LISTError(); return; }
  if (list->count >= list->capacity && !LISTGrow(list)) return;
  list->items[list->count] = item;
  list->count += 1;
}

void* LISTGet(const LIST* list, int32_t index) {
  if (list == nullptr) { LISTError(); return nullptr; }
  if (index < 0 || index >= list->count) { LISTError(); return nullptr; }
  return list->items[index];
}

// Removes and returns the last item; its slot keeps the pointer.
void* LISTPop(LIST* list) {
  if (list == nullptr) { LISTError(); return nullptr; }
  if (list->count <= 0) { LISTError(); return nullptr; }
  list->count -= 1;
  return list->items[list->count];
}

// Removes the item at index; the later items shift down so the order is kept,
// which lets the audio queue be consumed from the front.
void LISTRemove(LIST* list, int32_t index) {
  if (list == nullptr) { LISTError(); return; }
  if (index < 0 || index >= list->count) { LISTError(); return; }
  for (int32_t i = index + 1; i < list->count; ++i) list->items[i - 1] = list->items[i];
  list->items[list->count - 1] = nullptr;
  list->count -= 1;
}

// Doubles the slot array; on failure the list keeps its old slots. A record that
// never had slots gets the initial two, so an append can never write past them.
bool LISTGrow(LIST* list) {
  if (list == nullptr) { LISTError(); return false; }
  if (list->capacity > INT32_MAX / 2) { LISTError(); return false; }
  const int32_t capacity = list->capacity < 1 ? initialCapacity : list->capacity * 2;
  void** slots = newSlots(capacity);
  if (slots == nullptr) { LISTError(); return false; }
  for (int32_t i = list->count - 1; i >= 0; --i) slots[i] = list->items[i];
  std::free(list->items);
  list->items = slots;
  list->capacity = capacity;
  return true;
}

void LISTError() {
  velk::report(velk::Switch::Off, "LIST error\n");
}
