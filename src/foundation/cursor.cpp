// Text cursors: a position that walks cyclically through a text it does not own.
// A step of any size or sign lands back inside the text with one remainder.

#include "foundation/cursor.h"

#include <cstdio>
#include <cstdlib>

#include "foundation/report.h"
#include "foundation/wrap.h"

namespace {

constexpr char defaultText[] = "VELK";
constexpr int32_t defaultLength = 4;

}  // namespace

CURSOR* CURSORNew() {
  auto* cursor = static_cast<CURSOR*>(std::calloc(1, sizeof(CURSOR)));
  if (cursor == nullptr) { CURSORError(); return nullptr; }
  CURSORSet(cursor, defaultText, defaultLength, 1);
  return cursor;
}

// Frees the record and nulls the caller's pointer; a null record is harmless.
void CURSORFree(CURSOR** cursor) {
  if (cursor == nullptr) { CURSORError(); return; }
  std::free(*cursor);
  *cursor = nullptr;
}

// Points the cursor at the start of a new text; the saved position survives.
void CURSORSet(CURSOR* cursor, const char* text, int32_t length, int32_t step) {
  if (cursor == nullptr) { CURSORError(); return; }
  cursor->text = text;
  cursor->length = length;
  cursor->step = step;
  cursor->position = 0;
}

// Moves by step; the remainder truncates towards zero, so a negative one is
// lifted by length. An empty text has no position to move to and is refused.
void CURSORStep(CURSOR* cursor) {
  if (cursor == nullptr) { CURSORError(); return; }
  if (cursor->length <= 0) { CURSORError(); return; }
  cursor->position = WRAPMod(WRAPAdd(cursor->position, cursor->step), cursor->length);
}

// Keeps the position for a later CURSORRestore.
void CURSORSave(CURSOR* cursor) {
  if (cursor == nullptr) { CURSORError(); return; }
  cursor->savedPosition = cursor->position;
}

void CURSORRestore(CURSOR* cursor) {
  if (cursor == nullptr) { CURSORError(); return; }
  cursor->position = cursor->savedPosition;
}

void CURSORError() {
  velk::report(velk::Switch::Off, "CURSOR Error.\n");
}
