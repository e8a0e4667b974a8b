// The line-font writer: which glyphs a string or a hex value draws, how the pen
// moves, missing glyphs, the lasting random colour, a rotated glyph, and the
// built-in font drawn at two scales.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <utility>

#include "show/builtin.h"
#include "imaging/img.h"
#include "vector/lfont.h"
#include "foundation/list.h"
#include "vector/obj2d.h"
#include "foundation/random.h"
#include "vector/shapetext.h"
#include "vector/vec2d.h"
#include "fixtures.h"
#include "misuse.h"

namespace {

using fixtures::Pixels;
using fixtures::lit;

// A font whose printable glyphs are one pixel at the cell's corner, coloured with
// the character code, so the image tells which characters were drawn where. The
// other codes up to 255 are empty glyphs.
std::string codedFontText() {
  std::string text;
  for (int32_t code = 0; code < 256; ++code) {
    if (code < 33 || code > 126) { text += "{ }\n"; continue; }
    char block[64];
    std::snprintf(block, sizeof block, "color $%x { s 0 0 0 0 }\n", code);
    text += block;
  }
  return text;
}

// The coded font over a 256 x 256 image.
struct CodedWriter : fixtures::Writer {
  CodedWriter() : fixtures::Writer(OBJ2DParse(codedFontText().c_str()), 256, 256) {}
  // The characters drawn on row 0, one per 16-pixel cell, up to the first blank cell.
  std::string row() const {
    std::string out;
    for (int32_t x = 0; x < image.img->width; x += 16) {
      const uint32_t code = IMGGetPixel(image.img, x, 0);
      if (code == 0) break;
      out += static_cast<char>(code);
    }
    return out;
  }
};

class LfontWriter : public testing::Test, public CodedWriter {
 protected:
  IMG* const target = image.img;
};

TEST(Lfont, NewWriterStartsAtTheOriginWithSixteenPixelCells) {
  LFONT* w = LFONTNew();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->position->x, 0);
  EXPECT_EQ(w->position->y, 0);
  EXPECT_EQ(w->advance->x, 16);
  EXPECT_EQ(w->advance->y, 16);
  EXPECT_EQ(w->scale->x, 1);
  EXPECT_EQ(w->scale->y, 1);
  EXPECT_EQ(w->angle, 0);
  EXPECT_EQ(w->character, 0);
  EXPECT_EQ(w->glyphs, nullptr);
  EXPECT_EQ(w->target, nullptr);
  LFONTFree(&w);
  EXPECT_EQ(w, nullptr);
}

TEST_F(LfontWriter, StringStopsAtLineFeedAndTakesBytesUnsigned) {
  LFONTPutString(writer, "AB\nCD");
  EXPECT_EQ(row(), "AB");
  EXPECT_EQ(writer->position->x, 32);
  EXPECT_EQ(writer->position->y, 0);
  // Space, control codes and codes above 127 are empty glyphs: they only advance.
  LFONTPutString(writer, " \x01\xC8Z");
  EXPECT_EQ(writer->position->x, 32 + 4 * 16);
  EXPECT_EQ(IMGGetPixel(target, 32 + 3 * 16, 0), static_cast<uint32_t>('Z'));
  EXPECT_EQ(lit(target).size(), 3u);
}

TEST_F(LfontWriter, HexDigitsAreUpperCaseMostSignificantFirst) {
  struct Case {
    void (*put)(LFONT*, uint32_t);
    uint32_t value;
    const char* expected;
  };
  const Case cases[] = {
      {LFONTPutHex8, 0x3C, "3C"},          {LFONTPutHex8, 0x1A5, "A5"},
      {LFONTPutHex16, 0xFFFF, "FFFF"},     {LFONTPutHex16, 0x12345, "2345"},
      {LFONTPutHex32, 0x00269EC3, "00269EC3"}, {LFONTPutHex32, 0xFEDCBA98, "FEDCBA98"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    IMGClear(target);
    writer->position->x = 0;
    c.put(writer, c.value);
    EXPECT_EQ(row(), c.expected);
    EXPECT_EQ(writer->position->x, 16 * static_cast<int32_t>(std::strlen(c.expected)));
  }
}

// The pen moves by advance.x times scale.x, straight right whatever the angle.
TEST_F(LfontWriter, PenAdvancesByTheScaledCell) {
  writer->position->x = 5;
  writer->position->y = 7;
  writer->scale->x = 3;
  writer->scale->y = 2;
  writer->advance->x = 10;
  writer->angle = 200;
  writer->character = 'A';
  LFONTPutChar(writer);
  EXPECT_EQ(writer->position->x, 35);
  EXPECT_EQ(writer->position->y, 7);
  EXPECT_EQ(IMGGetPixel(target, 5, 7), static_cast<uint32_t>('A'));
}

TEST_F(LfontWriter, MissingGlyphDrawsNothingAndKeepsThePen) {
  writer->position->x = 40;
  for (int32_t code : {256, 1000, -1}) {
    SCOPED_TRACE(code);
    writer->character = code;
    LFONTPutChar(writer);
    LFONTPutCharRandomColor(writer);
    EXPECT_EQ(writer->position->x, 40);
  }
  LIST* holes = OBJ2DParse("} c $ff { s 0 0 0 0 }");  // entry 0 is empty
  writer->glyphs = holes;
  writer->character = 0;
  LFONTPutChar(writer);
  EXPECT_EQ(writer->position->x, 40);
  writer->character = 1;
  LFONTPutChar(writer);
  EXPECT_EQ(writer->position->x, 56);
  writer->glyphs = font;
  OBJ2DFreeParsed(&holes);
  EXPECT_EQ(lit(target).size(), 1u);
}

TEST_F(LfontWriter, WithoutATargetTheWriterOnlyAdvances) {
  writer->target = nullptr;
  writer->character = 'A';
  LFONTPutChar(writer);
  EXPECT_EQ(writer->position->x, 16);
  EXPECT_TRUE(lit(target).empty());
}

// One draw of the generator per character; the colour stays with the glyph.
TEST_F(LfontWriter, RandomColourIsLightAndStaysWithTheGlyph) {
  velk::srand(12345);
  const uint32_t expected = (static_cast<uint32_t>(velk::rand()) & 0x7F7F7F) | 0x808080;
  const int32_t next = velk::rand();
  velk::srand(12345);
  writer->character = 'A';
  LFONTPutCharRandomColor(writer);
  EXPECT_EQ(velk::rand(), next);
  EXPECT_EQ(IMGGetPixel(target, 0, 0), expected);
  EXPECT_EQ(expected >> 16, 0x80u);

  writer->character = 'A';
  LFONTPutChar(writer);
  EXPECT_EQ(IMGGetPixel(target, 16, 0), expected);
  writer->character = 'B';
  LFONTPutChar(writer);
  EXPECT_EQ(IMGGetPixel(target, 32, 0), static_cast<uint32_t>('B'));
}

// A quarter turn maps (x, y) to (-y, x - 1) at these sizes: L's corner (1, 14)
// lands 14 left of the pen, its foot (14, 14) 14 left and 13 down.
TEST(Lfont, RotatedGlyphTurnsAboutThePen) {
  // 76 stray braces give empty entries, so L lands at its character code.
  const std::string text =
      std::string(76, '}') + " c $ffffff { name L\ns 1 0 1 14\ns 1 14 14 14 }";
  fixtures::Writer w(OBJ2DParse(text.c_str()), 256, 256);
  ASSERT_EQ(w.font->count, 77);
  LFONT* writer = w.writer;
  writer->position->x = 100;
  writer->position->y = 100;
  writer->angle = 256;
  writer->character = 'L';
  LFONTPutChar(writer);
  Pixels expected;
  for (int32_t x = 86; x <= 100; ++x) expected.insert({x, 100});
  for (int32_t y = 100; y <= 113; ++y) expected.insert({86, y});
  EXPECT_EQ(lit(w.image.img), expected);
  EXPECT_EQ(writer->position->x, 116);
  EXPECT_EQ(writer->position->y, 100);
}

// With the built-in font, AB fills the first two cells; at scale 2 the cells and
// the pen's steps double. A's top bar runs from (3, 0) to (12, 0).
TEST(Lfont, BuiltInFontAtTwoScales) {
  fixtures::Writer w(OBJ2DParse(BUILTINFont), 256, 256);
  ASSERT_EQ(w.font->count, 256);
  IMG* image = w.image.img;
  LFONT* writer = w.writer;
  for (int32_t scale : {1, 2}) {
    SCOPED_TRACE(scale);
    IMGClear(image);
    writer->position->x = 0;
    writer->scale->x = scale;
    writer->scale->y = scale;
    LFONTPutString(writer, "AB");
    EXPECT_EQ(writer->position->x, 32 * scale);
    EXPECT_EQ(writer->position->y, 0);
    bool inA = false;
    bool inB = false;
    for (const auto& [x, y] : lit(image)) {
      EXPECT_LT(x, 32 * scale);
      EXPECT_LT(y, 16 * scale);
      (x < 16 * scale ? inA : inB) = true;
    }
    EXPECT_TRUE(inA && inB);
    for (int32_t x = 3 * scale; x <= 12 * scale; ++x) EXPECT_NE(IMGGetPixel(image, x, 0), 0u);
    EXPECT_EQ(IMGGetPixel(image, 2 * scale - 1, 0), 0u);
  }
}

// The coded writer with its pen at (40, 8), for the refused calls to leave alone.
struct WriterState : CodedWriter {
  WriterState() {
    writer->position->x = 40;
    writer->position->y = 8;
    writer->character = 'A';
  }
  std::pair<std::string, Pixels> snapshot() const {
    return {misuse::bytesOf(*writer->position) + misuse::bytesOf(writer->character),
            lit(image.img)};
  }
};

TEST(LfontMisuse, EveryRefusedCallReportsOnceAndChangesNothing) {
  using State = WriterState;
  const misuse::Row<State> rows[] = {
      {"LFONTFree(null)", [](State&) { LFONTFree(nullptr); }},
      {"LFONTFree(&null)", [](State&) { LFONT* none = nullptr; LFONTFree(&none); }},
      {"LFONTPutChar(null)", [](State&) { LFONTPutChar(nullptr); }},
      {"LFONTPutChar(no glyphs)", [](State& s) {
         s.writer->glyphs = nullptr;
         LFONTPutChar(s.writer);
         s.writer->glyphs = s.font;
       }},
      {"LFONTPutCharRandomColor(null)", [](State&) { LFONTPutCharRandomColor(nullptr); }},
      {"LFONTPutCharRandomColor(empty entry)", [](State& s) {
         LIST* holes = OBJ2DParse("} c $ff { s 0 0 0 0 }");  // entry 0 is empty
         s.writer->glyphs = holes;
         s.writer->character = 0;
         LFONTPutCharRandomColor(s.writer);
         s.writer->glyphs = s.font;
         s.writer->character = 'A';
         OBJ2DFreeParsed(&holes);
       }},
      {"LFONTPutString(null, text)", [](State&) { LFONTPutString(nullptr, "A"); }},
      {"LFONTPutString(writer, null)", [](State& s) { LFONTPutString(s.writer, nullptr); }},
      {"LFONTPutHex8(null, 1)", [](State&) { LFONTPutHex8(nullptr, 1); }},
      {"LFONTPutHex16(null, 1)", [](State&) { LFONTPutHex16(nullptr, 1); }},
      {"LFONTPutHex32(null, 1)", [](State&) { LFONTPutHex32(nullptr, 1); }},
  };
  misuse::expectRefused("LFONT Error.\n", rows);
}

}  // namespace
