// LSCROLL: one row of endless text in the line font moving sideways. The offset
// holds the pixels of the first cell already scrolled past the left edge; whole
// cells are carried into the text cursor, which wraps at the end of the text.

#include "effects/lscroll.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/cursor.h"
#include "foundation/report.h"
#include "foundation/wrap.h"
#include "imaging/img.h"
#include "vector/lfont.h"
#include "vector/vec2d.h"

namespace {

constexpr int32_t newSpeed = 1;

// True when the scroller has a text the cursor can walk (an empty one cannot wrap)
// and a writer with a usable cell.
bool canScroll(const LSCROLL* scroller) {
  if (scroller == nullptr || scroller->text == nullptr) return false;
  if (scroller->cursor == nullptr || scroller->cursor->length < 1) return false;
  return scroller->writer != nullptr && LFONTCellWidth(scroller->writer) != 0;
}

// Moves the cursor by step characters.
void stepCursor(CURSOR* cursor, int32_t step) {
  cursor->step = step;
  CURSORStep(cursor);
}

}  // namespace

LSCROLL* LSCROLLNew() {
  LSCROLL* scroller = static_cast<LSCROLL*>(std::calloc(1, sizeof(LSCROLL)));
  if (scroller == nullptr) { LSCROLLError(); return nullptr; }
  scroller->speed = newSpeed;
  scroller->cursor = CURSORNew();
  if (scroller->cursor == nullptr) { std::free(scroller); LSCROLLError(); return nullptr; }
  return scroller;
}

void LSCROLLFree(LSCROLL** scroller) {
  if (scroller == nullptr || *scroller == nullptr) { LSCROLLError(); return; }
  if ((*scroller)->cursor != nullptr) CURSORFree(&(*scroller)->cursor);
  std::free(*scroller);
  *scroller = nullptr;
}

// Points the scroller at the text with a fresh cursor and at the writer and image;
// the band starts at (0, 0) and spans the image. The offset is kept.
void LSCROLLSetText(LSCROLL* scroller, const char* text, LFONT* writer, IMG* target) {
  if (scroller == nullptr) { LSCROLLError(); return; }
  if (text == nullptr) { LSCROLLError(); return; }
  if (writer == nullptr) { LSCROLLError(); return; }
  if (target == nullptr) { LSCROLLError(); return; }
  if (scroller->cursor != nullptr) CURSORFree(&scroller->cursor);
  scroller->text = text;
  scroller->cursor = CURSORNew();
  if (scroller->cursor == nullptr) LSCROLLError();
  else CURSORSet(scroller->cursor, text, LSCROLLTextLength(text), 1);
  scroller->writer = writer;
  scroller->target = target;
  scroller->x = 0;
  scroller->y = 0;
  scroller->width = target->width;
}

// Moves the text by speed pixels. Whole cells go into the cursor and the offset
// stays in 0..cell-1, except that a step back to exactly a cell boundary leaves
// one whole cell, which the next forward step carries on.
void LSCROLLStep(LSCROLL* scroller) {
  if (!canScroll(scroller)) { LSCROLLError(); return; }
  int32_t cell = LFONTCellWidth(scroller->writer);
  int32_t offset = WRAPAdd(scroller->offset, scroller->speed);
  if (offset >= cell) {
    stepCursor(scroller->cursor, offset / cell);
    offset = offset % cell;
  } else if (offset < 0) {
    stepCursor(scroller->cursor, offset / cell - 1);
    offset = offset % cell + cell;
  }
  scroller->offset = offset;
}

// Draws enough characters to cover the band, one partly hidden at each end, each in
// a new random light colour. Bytes are signed: those of 128 and above have no glyph,
// so the writer skips them without advancing. The cursor is left where it was.
void LSCROLLDraw(LSCROLL* scroller) {
  if (!canScroll(scroller)) { LSCROLLError(); return; }
  if (scroller->target == nullptr) { LSCROLLError(); return; }
  if (scroller->writer->position == nullptr) { LSCROLLError(); return; }
  LFONT* writer = scroller->writer;
  CURSOR* cursor = scroller->cursor;
  writer->position->x = WRAPSub(scroller->x, scroller->offset);
  writer->position->y = scroller->y;
  writer->target = scroller->target;
  int32_t n = scroller->width / LFONTCellWidth(writer) + 2;
  CURSORSave(cursor);
  cursor->step = 1;
  for (int32_t i = 0; i < n; ++i) {
    writer->character = static_cast<signed char>(scroller->text[cursor->position]);
    LFONTPutCharRandomColor(writer);
    CURSORStep(cursor);
  }
  CURSORRestore(cursor);
}

// Returns the number of bytes before the NUL, 0 for a missing text.
int32_t LSCROLLTextLength(const char* text) {
  if (text == nullptr) { LSCROLLError(); return 0; }
  return static_cast<int32_t>(std::strlen(text));
}

void LSCROLLError() {
  velk::report(velk::Switch::Off, "LSCROLL error\n");
}
