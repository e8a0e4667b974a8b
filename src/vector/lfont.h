// LFONT: a text writer, a pen that draws characters as wire glyphs from a list
// indexed by character code, at a position, scale and angle, into an image, and
// moves on by one cell after each. Callers set the fields directly between calls.
#pragma once

#include <cstdint>

struct IMG;
struct LIST;
struct VEC2D;

struct LFONT {
  VEC2D* position;    // the pen: top-left corner of the next character's cell, owned
  VEC2D* advance;     // cell size before scaling, (16, 16), owned
  int32_t character;  // code of the character to draw, an index into glyphs
  VEC2D* scale;       // integer glyph scale per axis, owned
  int32_t angle;      // glyph rotation in 1/1024 turns
  LIST* glyphs;       // the font, not owned
  IMG* target;        // the image drawn into, not owned
};

// Creates a writer at (0, 0) with advance (16, 16), scale (1, 1), no glyphs or target.
LFONT* LFONTNew();
// Frees the three vectors and the record (not glyphs or target); nulls the pointer.
void LFONTFree(LFONT** writer);
// The width of one cell, advance times scale, wrapping; 0 without those two vectors.
int32_t LFONTCellWidth(const LFONT* writer);
// Draws glyph character at the pen, then advances the pen.
void LFONTPutChar(LFONT* writer);
// Gives the glyph a random light colour (one draw), then draws it as LFONTPutChar.
void LFONTPutCharRandomColor(LFONT* writer);
// Draws each byte of the text up to the first NUL or line feed.
void LFONTPutString(LFONT* writer, const char* text);
// Draws value & 0xFF as two upper-case hexadecimal digits.
void LFONTPutHex8(LFONT* writer, uint32_t value);
// Draws the low 16 bits of value as four hexadecimal digits.
void LFONTPutHex16(LFONT* writer, uint32_t value);
// Draws value as eight hexadecimal digits.
void LFONTPutHex32(LFONT* writer, uint32_t value);
// Reports a misuse ("LFONT Error.") when the module's error switch is on.
void LFONTError();
