// CURSORX: a wave cursor, a cyclic index into a periodic table made of a position
// that advances once per frame and an offset that advances once per element drawn.
#pragma once

#include <cstdint>

struct CURSORX {
  int32_t size;        // period of the index, the length of the table; not 0
  int32_t value;       // (position + offset) reduced into 0..size-1
  int32_t position;    // frame part of the index, kept in 0..size-1
  int32_t step;        // added to position by CURSORXStep
  int32_t offset;      // element part of the index, not reduced
  int32_t offsetStep;  // added to offset by CURSORXNextOffset
};

// Creates a cursor of size 1024, step 1, offset step 2; null when memory runs out.
CURSORX* CURSORXNew();
// Frees the record and nulls the caller's pointer.
void CURSORXFree(CURSORX** cursor);
// Advances position by step, wraps it, and returns the new value.
int32_t CURSORXStep(CURSORX* cursor);
// Advances offset by offsetStep and returns the new value.
int32_t CURSORXNextOffset(CURSORX* cursor);
// Sets offset and returns the new value.
int32_t CURSORXSetOffset(CURSORX* cursor, int32_t offset);
// Recomputes value from position and offset.
void CURSORXUpdate(CURSORX* cursor);
// Reports a misuse ("CURSORX Error.") when the module's error switch is on.
void CURSORXError();
