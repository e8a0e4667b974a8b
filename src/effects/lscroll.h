// LSCROLL: a horizontal text scroller drawn with the line font, one character row in
// which an endless wrapping text moves sideways by speed pixels per step. It drives
// a shared writer and owns a text cursor; it owns neither font nor image.
#pragma once

#include <cstdint>

struct CURSOR;
struct IMG;
struct LFONT;

struct LSCROLL {
  int32_t x;         // image x of the band's left edge
  int32_t y;         // image y of the band's top (the pen's y)
  int32_t width;     // band width in pixels, the target's width
  int32_t speed;     // pixels per step; positive moves the text to the left
  int32_t offset;    // pixels of the first cell already scrolled past the left edge
  const char* text;  // the scrolled text, NUL-terminated, not owned
  CURSOR* cursor;    // walks the text; its position is the first visible character
  LFONT* writer;     // draws the characters, not owned
  IMG* target;       // drawn into, not owned
};

// Creates a scroller with speed 1 and a cursor of its own; null when memory runs out.
LSCROLL* LSCROLLNew();
// Frees the cursor and the record (not text, writer or target); nulls the pointer.
void LSCROLLFree(LSCROLL** scroller);
// Points the scroller at the text, writer and image; x = y = 0, width = image width.
void LSCROLLSetText(LSCROLL* scroller, const char* text, LFONT* writer, IMG* target);
// Moves the text by speed pixels, carrying whole cells into the cursor.
void LSCROLLStep(LSCROLL* scroller);
// Draws the visible characters, each in a new random light colour.
void LSCROLLDraw(LSCROLL* scroller);
// Returns the number of bytes before the NUL.
int32_t LSCROLLTextLength(const char* text);
// Reports a misuse ("LSCROLL error") when the module's error switch is on.
void LSCROLLError();
