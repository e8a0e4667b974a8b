// CURSOR: a position that walks cyclically through a text of known length; each step
// moves it by a signed amount and wraps it back into the text with one remainder.
#pragma once

#include <cstdint>

struct CURSOR {
  int32_t position;       // index of the current character, 0..length-1 after a step
  int32_t step;           // amount added by each CURSORStep, any value
  int32_t length;         // characters of the text, at least 1
  const char* text;       // the text walked, not owned
  int32_t savedPosition;  // a position kept by CURSORSave
};

// Creates a cursor over the default text "VELK" with step 1; null when memory runs out.
CURSOR* CURSORNew();
// Frees the record (not the text) and nulls the caller's pointer.
void CURSORFree(CURSOR** cursor);
// Points the cursor at the text and sets the step; position becomes 0.
void CURSORSet(CURSOR* cursor, const char* text, int32_t length, int32_t step);
// Moves position by step and wraps it into 0..length-1.
void CURSORStep(CURSOR* cursor);
// Keeps the position.
void CURSORSave(CURSOR* cursor);
// Returns to the kept position.
void CURSORRestore(CURSOR* cursor);
// Reports a misuse ("CURSOR Error.") when the module's error switch is on.
void CURSORError();
