// LIST: an ordered, growable array of untyped item pointers. A list never owns its
// items: freeing a list frees the list alone.
#pragma once

#include <cstdint>

struct LIST {
  int32_t capacity;  // slots allocated: 2 at creation, doubled at each growth
  int32_t count;     // items held, in slots 0 to count - 1 in the order added
  void** items;      // the slots, owned
};

// Creates an empty list with 2 slots; null when memory runs out.
LIST* LISTNew();
// Frees the slot array and the record (not the items) and nulls the caller's pointer.
void LISTFree(LIST** list);
// Appends the item (null is accepted), growing the list first when it is full.
void LISTAdd(LIST* list, void* item);
// Returns the item at index, or null for a null list or an index outside 0..count-1.
void* LISTGet(const LIST* list, int32_t index);
// Removes and returns the last item; null when the list is empty.
void* LISTPop(LIST* list);
// Removes the item at index, moving the later items one slot towards the front.
void LISTRemove(LIST* list, int32_t index);
// Doubles the capacity, keeping the items; false (list unchanged) when memory runs out.
bool LISTGrow(LIST* list);
// Reports a misuse ("LIST error") when the module's error switch is on.
void LISTError();
