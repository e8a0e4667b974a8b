// Line scroller: the offset arithmetic that carries whole cells into the cursor, and
// the row of characters drawn from the cursor. The font is made here: glyph c is a
// single vertical stroke whose length tells the character apart in the picture.

#include "effects/lscroll.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "foundation/cursor.h"
#include "imaging/img.h"
#include "vector/lfont.h"
#include "foundation/list.h"
#include "vector/obj2d.h"
#include "vector/seg2d.h"
#include "vector/vec2d.h"
#include "fixtures.h"
#include "misuse.h"

namespace {

// Stroke length of glyph c in font units; every code 0..255 has a glyph, so a byte
// read as unsigned would be drawn.
int32_t strokeLength(int32_t code) { return (code & 31) + 2; }

// A font of 256 glyphs, glyph c a stroke from (0, 0) down to (0, strokeLength(c)).
LIST* makeFont() {
  LIST* font = LISTNew();
  for (int32_t code = 0; code < 256; ++code) {
    OBJ2D* glyph = OBJ2DNew();
    SEG2D* stroke = SEG2DNew();
    stroke->start->x = 0;
    stroke->start->y = 0;
    stroke->end->x = 0;
    stroke->end->y = strokeLength(code);
    OBJ2DAddSegment(glyph, stroke);
    LISTAdd(font, glyph);
  }
  return font;
}

// A drawn character: the column of its stroke and the letter its length stands for.
using Drawn = std::pair<int32_t, char>;

// The stroke font over an image, and a scroller not yet given a text.
struct ScrollerParts {
  fixtures::Writer w{makeFont(), 512, 48};
  LFONT* writer = w.writer;
  IMG* image = w.image.img;
  LSCROLL* scroller = LSCROLLNew();
  ~ScrollerParts() { LSCROLLFree(&scroller); }

  // Points the scroller at the text over a fresh image; the band keeps width 256 even
  // where the image is wider, so that both partly hidden cells stay in view.
  void start(const char* text, int32_t imageWidth = 512, int32_t imageHeight = 48) {
    IMGResize(image, imageWidth, imageHeight);
    LSCROLLSetText(scroller, text, writer, image);
    scroller->width = 256;
  }

  // The characters in the picture, left to right, read from the strokes that start
  // on the band's top row. Only the lower-case letters are decoded.
  std::vector<Drawn> drawn() const {
    std::vector<Drawn> result;
    int32_t scale = writer->scale->y;
    for (int32_t x = 0; x < image->width; ++x) {
      int32_t run = 0;
      while (IMGGetPixel(image, x, scroller->y + run) != 0) ++run;
      if (run > 0) result.emplace_back(x, static_cast<char>(94 + (run - 1) / scale));
    }
    return result;
  }

};

class Lscroll : public testing::Test, public ScrollerParts {};

TEST_F(Lscroll, StepCarriesWholeCellsIntoTheCursor) {
  struct Case {
    int32_t scale, speed, steps, offset;  // offset before the steps
    int32_t position, movedOffset;        // cursor position and offset after them
  };
  constexpr Case cases[] = {
      {1, 4, 1, 0, 0, 4},    {1, 4, 4, 0, 1, 0},    {1, 40, 1, 0, 2, 8},
      {1, 35, 1, 0, 2, 3},   {1, -4, 1, 0, 9, 12},  {1, -20, 1, 0, 8, 12},
      {1, -16, 1, 0, 8, 16}, {1, 1, 1, 16, 1, 1},   {1, -4, 1, 5, 0, 1},
      {2, 40, 1, 0, 1, 8},   {2, -40, 1, 0, 8, 24}, {1, 4, 30, 0, 7, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "scale " << c.scale << " speed " << c.speed << " x "
                                    << c.steps << " from " << c.offset);
    start("abcdefghij");
    writer->scale->x = c.scale;
    scroller->speed = c.speed;
    scroller->offset = c.offset;
    for (int32_t i = 0; i < c.steps; ++i) LSCROLLStep(scroller);
    EXPECT_EQ(scroller->cursor->position, c.position);
    EXPECT_EQ(scroller->offset, c.movedOffset);
  }
}

TEST_F(Lscroll, SetTextPlacesTheBandAndKeepsTheOffset) {
  start("abcde", 300);
  scroller->x = 5;
  scroller->y = 6;
  scroller->offset = 9;
  LSCROLLSetText(scroller, "xyz", writer, image);
  EXPECT_EQ(scroller->x, 0);
  EXPECT_EQ(scroller->y, 0);
  EXPECT_EQ(scroller->width, 300);
  EXPECT_EQ(scroller->offset, 9);
  EXPECT_EQ(scroller->cursor->position, 0);
  EXPECT_EQ(scroller->cursor->length, 3);
}

TEST_F(Lscroll, DrawRepeatsTheTextFromTheCursorAcrossTheBand) {
  start("abcde");
  scroller->speed = 35;  // cursor to 'c', offset 3
  LSCROLLStep(scroller);
  scroller->x = 10;
  scroller->y = 4;
  LSCROLLDraw(scroller);
  std::vector<Drawn> expected;
  for (int32_t k = 0; k < 18; ++k) expected.emplace_back(7 + 16 * k, "abcde"[(2 + k) % 5]);
  EXPECT_EQ(drawn(), expected);
  EXPECT_EQ(writer->position->x, 7 + 18 * 16);
  EXPECT_EQ(scroller->cursor->position, 2);
  // A second draw without a step puts the same characters in the same places.
  IMGClear(image);
  LSCROLLDraw(scroller);
  EXPECT_EQ(drawn(), expected);
}

TEST_F(Lscroll, ALargeScaleDrawsFewerCells) {
  start("abc", 1024, 128);
  writer->scale->x = 16;
  writer->scale->y = 16;
  LSCROLLDraw(scroller);
  EXPECT_EQ(drawn(), (std::vector<Drawn>{{0, 'a'}, {256, 'b'}, {512, 'c'}}));
}

TEST_F(Lscroll, BytesFromOneHundredAndTwentyEightHaveNoGlyph) {
  start("ab\xC1"
        "cd");
  LSCROLLDraw(scroller);
  std::vector<Drawn> shown = drawn();
  ASSERT_EQ(shown.size(), 14u);  // 18 reads, four of them the byte without a glyph
  std::vector<Drawn> first(shown.begin(), shown.begin() + 5);
  EXPECT_EQ(first, (std::vector<Drawn>{{0, 'a'}, {16, 'b'}, {32, 'c'}, {48, 'd'}, {64, 'a'}}));
}

// A scroller on "abc" at speed 20 over the stroke font, for the refused calls to
// leave alone.
struct ScrollerState : ScrollerParts {
  ScrollerState() {
    start("abc");
    scroller->speed = 20;
  }
  std::pair<std::string, std::vector<Drawn>> snapshot() const {
    return {misuse::bytesOf(*scroller) + misuse::bytesOf(*scroller->cursor), drawn()};
  }
};

TEST(LscrollMisuse, EveryRefusedCallReportsOnceAndChangesNothing) {
  using State = ScrollerState;
  const misuse::Row<State> rows[] = {
      {"LSCROLLFree(null)", [](State&) { LSCROLLFree(nullptr); }},
      {"LSCROLLFree(&null)", [](State&) { LSCROLL* none = nullptr; LSCROLLFree(&none); }},
      {"LSCROLLSetText(null, ...)", [](State& s) { LSCROLLSetText(nullptr, "xyz", s.writer, s.image); }},
      {"LSCROLLSetText(scroller, null, ...)",
       [](State& s) { LSCROLLSetText(s.scroller, nullptr, s.writer, s.image); }},
      {"LSCROLLSetText(..., null writer, ...)",
       [](State& s) { LSCROLLSetText(s.scroller, "xyz", nullptr, s.image); }},
      {"LSCROLLSetText(..., null target)",
       [](State& s) { LSCROLLSetText(s.scroller, "xyz", s.writer, nullptr); }},
      {"LSCROLLStep(null)", [](State&) { LSCROLLStep(nullptr); }},
      {"LSCROLLDraw(null)", [](State&) { LSCROLLDraw(nullptr); }},
      {"LSCROLLStep(never given a text)", [](State&) {
         LSCROLL* fresh = LSCROLLNew();
         LSCROLLStep(fresh);
         EXPECT_EQ(fresh->offset, 0);
         LSCROLLFree(&fresh);
       }},
      {"LSCROLLDraw(never given a text)", [](State&) {
         LSCROLL* fresh = LSCROLLNew();
         LSCROLLDraw(fresh);
         LSCROLLFree(&fresh);
       }},
      // A writer scale of 0 gives no cell to divide by.
      {"LSCROLLStep(scale 0)", [](State& s) {
         s.writer->scale->x = 0;
         LSCROLLStep(s.scroller);
         s.writer->scale->x = 1;
       }},
      {"LSCROLLDraw(scale 0)", [](State& s) {
         s.writer->scale->x = 0;
         LSCROLLDraw(s.scroller);
         s.writer->scale->x = 1;
       }},
      // An empty text gives the cursor nothing to wrap over.
      {"LSCROLLStep(empty text)", [](State&) {
         ScrollerParts empty;
         empty.start("");
         LSCROLLStep(empty.scroller);
         EXPECT_EQ(empty.scroller->offset, 0);
       }},
      {"LSCROLLDraw(empty text)", [](State&) {
         ScrollerParts empty;
         empty.start("");
         LSCROLLDraw(empty.scroller);
         EXPECT_TRUE(empty.drawn().empty());
       }},
      {"LSCROLLTextLength(null)", [](State&) { EXPECT_EQ(LSCROLLTextLength(nullptr), 0); }},
  };
  misuse::expectRefused("LSCROLL error\n", rows);
}

}  // namespace
