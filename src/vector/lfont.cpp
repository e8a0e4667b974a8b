// The line-font writer: a pen that draws glyphs from a list indexed by character
// code, each turned and scaled about its own top-left corner, and moves right by
// one scaled cell. Drawing a character allocates nothing.

#include "vector/lfont.h"

#include <cstdio>
#include <cstdlib>

#include "foundation/list.h"
#include "foundation/random.h"
#include "foundation/report.h"
#include "foundation/wrap.h"
#include "imaging/img.h"
#include "vector/obj2d.h"
#include "vector/vec2d.h"

namespace {

constexpr int32_t cellSize = 16;

// True when the writer, its three vectors and its glyph list exist.
bool ready(const LFONT* writer) {
  return writer != nullptr && writer->position != nullptr && writer->advance != nullptr &&
         writer->scale != nullptr && writer->glyphs != nullptr;
}

// The glyph of the writer's character, or null outside the list or for an entry
// that cannot be drawn.
OBJ2D* glyphOf(const LFONT* writer) {
  auto* glyph = static_cast<OBJ2D*>(LISTGet(writer->glyphs, writer->character));
  if (glyph == nullptr || glyph->position == nullptr || glyph->scale == nullptr) return nullptr;
  return glyph;
}

// Places the glyph at the pen, draws it and moves the pen one scaled cell right
// (whatever the angle). A missing target only skips the drawing.
void draw(LFONT* writer, OBJ2D* glyph) {
  VEC2DCopy(writer->scale, glyph->scale);
  glyph->angle = writer->angle;
  VEC2DCopy(writer->position, glyph->position);
  OBJ2DDrawTransformed(glyph, writer->target);
  writer->position->x = WRAPAdd(writer->position->x, LFONTCellWidth(writer));
}

// Draws the nibble as 0-9 or A-F.
void putNibble(LFONT* writer, uint32_t nibble) {
  writer->character = static_cast<int32_t>(nibble <= 9 ? nibble + 48 : nibble + 55);
  LFONTPutChar(writer);
}

}  // namespace

LFONT* LFONTNew() {
  auto* writer = static_cast<LFONT*>(std::calloc(1, sizeof(LFONT)));
  if (writer == nullptr) { LFONTError(); return nullptr; }
  writer->position = VEC2DNew();
  writer->advance = VEC2DNew();
  writer->scale = VEC2DNew();
  if (writer->position == nullptr || writer->advance == nullptr || writer->scale == nullptr) {
    LFONTError();
    LFONTFree(&writer);
    return nullptr;
  }
  writer->advance->x = cellSize;
  writer->advance->y = cellSize;
  writer->scale->x = 1;
  writer->scale->y = 1;
  return writer;
}

void LFONTFree(LFONT** writer) {
  if (writer == nullptr || *writer == nullptr) { LFONTError(); return; }
  if ((*writer)->position != nullptr) VEC2DFree(&(*writer)->position);
  if ((*writer)->advance != nullptr) VEC2DFree(&(*writer)->advance);
  if ((*writer)->scale != nullptr) VEC2DFree(&(*writer)->scale);
  std::free(*writer);
  *writer = nullptr;
}

// Read afresh at every use, so a change of scale applies at once.
int32_t LFONTCellWidth(const LFONT* writer) {
  if (writer == nullptr || writer->advance == nullptr || writer->scale == nullptr) return 0;
  return WRAPMul(writer->advance->x, writer->scale->x);
}

// Draws the current character; a missing glyph draws nothing and keeps the pen.
void LFONTPutChar(LFONT* writer) {
  if (!ready(writer)) { LFONTError(); return; }
  OBJ2D* glyph = glyphOf(writer);
  if (glyph == nullptr) return;
  draw(writer, glyph);
}

// Recolours the glyph with one random draw (red 0x80, green and blue 0x80..0xFF)
// and draws it; the glyph keeps the colour for later calls.
void LFONTPutCharRandomColor(LFONT* writer) {
  if (!ready(writer)) { LFONTError(); return; }
  OBJ2D* glyph = glyphOf(writer);
  if (glyph == nullptr) { LFONTError(); return; }
  OBJ2DSetColor(glyph, (static_cast<uint32_t>(velk::rand()) & 0x7F7F7Fu) | 0x808080u);
  draw(writer, glyph);
}

// Draws the bytes as unsigned codes up to the first NUL or line feed.
void LFONTPutString(LFONT* writer, const char* text) {
  if (!ready(writer)) { LFONTError(); return; }
  if (text == nullptr) { LFONTError(); return; }
  for (const char* c = text; *c != '\0' && *c != '\n'; ++c) {
    writer->character = static_cast<unsigned char>(*c);
    LFONTPutChar(writer);
  }
}

// Draws the low byte as two upper-case hex digits, high nibble first.
void LFONTPutHex8(LFONT* writer, uint32_t value) {
  if (!ready(writer)) { LFONTError(); return; }
  putNibble(writer, (value >> 4) & 0xFu);
  putNibble(writer, value & 0xFu);
}

// Draws the low 16 bits as four hex digits; a refused writer is reported once.
void LFONTPutHex16(LFONT* writer, uint32_t value) {
  if (!ready(writer)) { LFONTError(); return; }
  LFONTPutHex8(writer, value >> 8);
  LFONTPutHex8(writer, value);
}

// Draws all 32 bits as eight hex digits; a refused writer is reported once.
void LFONTPutHex32(LFONT* writer, uint32_t value) {
  if (!ready(writer)) { LFONTError(); return; }
  LFONTPutHex16(writer, value >> 16);
  LFONTPutHex16(writer, value);
}

void LFONTError() {
  velk::report(velk::Switch::Off, "LFONT Error.\n");
}
