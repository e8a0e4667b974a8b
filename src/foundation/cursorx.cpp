// Wave cursors: a cyclic index into a periodic table, made of a position that
// moves once per frame and an offset that moves once per element drawn. The
// position is kept inside the period; the offset is reduced only when read.

#include "foundation/cursorx.h"

#include <cstdio>
#include <cstdlib>

#include "foundation/report.h"
#include "foundation/wrap.h"

namespace {

constexpr int32_t defaultSize = 1024;
constexpr int32_t defaultStep = 1;
constexpr int32_t defaultOffsetStep = 2;

}  // namespace

CURSORX* CURSORXNew() {
  auto* cursor = static_cast<CURSORX*>(std::calloc(1, sizeof(CURSORX)));
  if (cursor == nullptr) { CURSORXError(); return nullptr; }
  cursor->size = defaultSize;
  cursor->step = defaultStep;
  cursor->offsetStep = defaultOffsetStep;
  return cursor;
}

// Frees the record and nulls the caller's pointer; a null record is harmless.
void CURSORXFree(CURSORX** cursor) {
  if (cursor == nullptr) { CURSORXError(); return; }
  std::free(*cursor);
  *cursor = nullptr;
}

// Advances the frame part. A size below 1 is refused: the position could never
// be brought into range.
int32_t CURSORXStep(CURSORX* cursor) {
  if (cursor == nullptr) { CURSORXError(); return 0; }
  if (cursor->size < 1) { CURSORXError(); return 0; }
  cursor->position = WRAPMod(WRAPAdd(cursor->position, cursor->step), cursor->size);
  CURSORXUpdate(cursor);
  return cursor->value;
}

// Advances the element part.
int32_t CURSORXNextOffset(CURSORX* cursor) {
  if (cursor == nullptr) { CURSORXError(); return 0; }
  cursor->offset = WRAPAdd(cursor->offset, cursor->offsetStep);
  CURSORXUpdate(cursor);
  return cursor->value;
}

// Sets the element part, 0 at the start of every frame.
int32_t CURSORXSetOffset(CURSORX* cursor, int32_t offset) {
  if (cursor == nullptr) { CURSORXError(); return 0; }
  cursor->offset = offset;
  CURSORXUpdate(cursor);
  return cursor->value;
}

// value := (position + offset) remainder size, lifted by size when negative.
void CURSORXUpdate(CURSORX* cursor) {
  if (cursor == nullptr) { CURSORXError(); return; }
  if (cursor->size == 0) { CURSORXError(); return; }
  cursor->value = WRAPMod(WRAPAdd(cursor->position, cursor->offset), cursor->size);
}

void CURSORXError() {
  velk::report(velk::Switch::Off, "CURSORX Error.\n");
}
