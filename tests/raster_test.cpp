// Raster bars: the colour table, its painting over whole images and the clipped
// vertical line it paints with.

#include "effects/raster.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "imaging/img.h"
#include "fixtures.h"
#include "misuse.h"

namespace {

using fixtures::Image;

// Gives entry i of the table a colour of its own that is never black.
void fillDistinct(RASTER* raster) {
  for (int32_t i = 0; i < raster->count; ++i) raster->colors[i] = 0x010203u * (i + 1);
}

// True when every pixel of column x is colour.
bool columnIs(const IMG* image, int32_t x, uint32_t color) {
  for (int32_t y = 0; y < image->height; ++y)
    if (IMGGetPixel(image, x, y) != color) return false;
  return true;
}

TEST(Raster, NewRasterPaintsAWholeImageBlack) {
  RASTER* raster = RASTERNew();
  ASSERT_NE(raster, nullptr);
  EXPECT_EQ(raster->count, 256);
  EXPECT_EQ(raster->phase, 0);
  Image canvas(256, 256, 0x123456);
  IMG* image = canvas.img;
  RASTERDrawColumns(raster, image);
  for (int32_t x = 0; x < 256; ++x) ASSERT_TRUE(columnIs(image, x, 0)) << "column " << x;
  RASTERFree(&raster);
  EXPECT_EQ(raster, nullptr);
}

TEST(Raster, EveryColumnShowsItsEntryFromTopToBottom) {
  RASTER* raster = RASTERNew();
  fillDistinct(raster);
  Image canvas(256, 256, 0xFFFFFF);
  IMG* image = canvas.img;
  RASTERDrawColumns(raster, image);
  for (int32_t x = 0; x < 256; ++x)
    ASSERT_TRUE(columnIs(image, x, raster->colors[x])) << "column " << x;
  RASTERFree(&raster);
}

TEST(Raster, AShortTableRepeatsFromThePhase) {
  struct Case {
    int32_t phase, column, entry;
  };
  constexpr Case cases[] = {
      {0, 0, 0}, {0, 99, 99}, {0, 150, 50}, {0, 255, 55}, {7, 0, 7}, {7, 93, 0}, {-3, 0, 97},
  };
  RASTER* raster = RASTERNew();
  RASTERResize(raster, 100);
  ASSERT_EQ(raster->count, 100);
  fillDistinct(raster);
  Image canvas(256, 8, 0xFFFFFF);
  IMG* image = canvas.img;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "phase " << c.phase << " column " << c.column);
    raster->phase = c.phase;
    RASTERDrawColumns(raster, image);
    EXPECT_TRUE(columnIs(image, c.column, raster->colors[c.entry]));
  }
  RASTERFree(&raster);
}

// The plain painting: every column from top to bottom through the vertical line,
// its entry (phase + x) mod count taken afresh.
void referenceColumns(const RASTER* raster, IMG* image) {
  for (int32_t x = 0; x < image->width; ++x) {
    int64_t entry = (static_cast<int64_t>(raster->phase) + x) % raster->count;
    if (entry < 0) entry += raster->count;
    RASTERVLine(image, raster->colors[entry], x, 0, image->height - 1);
  }
}

TEST(Raster, ColumnsMatchThePlainPaintingOnRandomTablesAndImages) {
  uint32_t seed = 7130;
  const auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  for (int round = 0; round < 200; ++round) {
    const auto count = static_cast<int32_t>(next() % 300 + 1);
    const auto width = static_cast<int32_t>(next() % 40 + 1);
    const auto height = static_cast<int32_t>(next() % 20 + 1);
    RASTER* raster = RASTERNew();
    RASTERResize(raster, count);
    for (int32_t i = 0; i < count; ++i) raster->colors[i] = next();
    raster->phase = round % 3 == 0 ? static_cast<int32_t>(next() % 1000) - 500
                                   : static_cast<int32_t>(next() << 8);  // any sign and size
    Image fastCanvas(width, height, 0xABCDEF);
    IMG* fast = fastCanvas.img;
    Image plainCanvas(width, height, 0xABCDEF);
    IMG* plain = plainCanvas.img;
    RASTERDrawColumns(raster, fast);
    referenceColumns(raster, plain);
    for (int32_t y = 0; y < height; ++y)
      for (int32_t x = 0; x < width; ++x)
        ASSERT_EQ(IMGGetPixel(fast, x, y), IMGGetPixel(plain, x, y))
            << "count " << count << " phase " << raster->phase << " at " << x << "," << y;
    RASTERFree(&raster);
  }
}

TEST(Raster, ResizeGivesABlackTableAndResetsThePhase) {
  RASTER* raster = RASTERNew();
  fillDistinct(raster);
  raster->phase = 5;
  RASTERResize(raster, 10);
  EXPECT_EQ(raster->count, 10);
  EXPECT_EQ(raster->phase, 0);
  for (int32_t i = 0; i < 10; ++i) EXPECT_EQ(raster->colors[i], 0u) << "entry " << i;
  fillDistinct(raster);
  RASTERClear(raster);
  for (int32_t i = 0; i < 10; ++i) EXPECT_EQ(raster->colors[i], 0u) << "entry " << i;
  RASTERFree(&raster);
}

TEST(Raster, VerticalLineIsClippedToTheImage) {
  struct Case {
    int32_t x, y0, y1;
    int32_t firstRow, lastRow;  // painted rows of column x; first > last when none
  };
  constexpr Case cases[] = {
      {3, 2, 5, 2, 5},       {3, -10, 10000, 0, 11}, {3, 5, 4, 1, 0},  {3, 7, 7, 7, 7},
      {-1, 0, 11, 1, 0},     {10, 0, 11, 1, 0},      {0, -5, -1, 1, 0}, {9, 12, 20, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "x " << c.x << " y " << c.y0 << ".." << c.y1);
    Image canvas(10, 12);
    IMG* image = canvas.img;
    RASTERVLine(image, 0x00FF00, c.x, c.y0, c.y1);
    for (int32_t y = 0; y < 12; ++y)
      for (int32_t x = 0; x < 10; ++x) {
        bool painted = x == c.x && y >= c.firstRow && y <= c.lastRow;
        ASSERT_EQ(IMGGetPixel(image, x, y), painted ? 0x00FF00u : 0u) << x << "," << y;
      }
  }
}

// A table of distinct colours and a 16 x 16 image in one colour, for the refused
// calls to leave alone.
struct RasterState {
  RASTER* raster = RASTERNew();
  Image canvas{16, 16, 0xABCDEF};
  IMG* image = canvas.img;
  RasterState() { fillDistinct(raster); }
  ~RasterState() { RASTERFree(&raster); }
  auto snapshot() const {
    return std::make_tuple(misuse::bytesOf(*raster),
                           std::vector<uint32_t>(raster->colors, raster->colors + raster->count),
                           fixtures::pixelsOf(image));
  }
};

TEST(RasterMisuse, EveryRefusedCallReportsOnceAndChangesNothing) {
  using State = RasterState;
  const misuse::Row<State> rows[] = {
      {"RASTERFree(null)", [](State&) { RASTERFree(nullptr); }},
      {"RASTERFree(&null)", [](State&) { RASTER* none = nullptr; RASTERFree(&none); }},
      {"RASTERResize(null, 4)", [](State&) { RASTERResize(nullptr, 4); }},
      {"RASTERResize(raster, 0)", [](State& s) { RASTERResize(s.raster, 0); }},
      {"RASTERResize(raster, -4)", [](State& s) { RASTERResize(s.raster, -4); }},
      {"RASTERClear(null)", [](State&) { RASTERClear(nullptr); }},
      {"RASTERDrawColumns(raster, null)", [](State& s) { RASTERDrawColumns(s.raster, nullptr); }},
      {"RASTERDrawColumns(null, image)", [](State& s) { RASTERDrawColumns(nullptr, s.image); }},
      // A table emptied from outside must not be painted: the column index is taken
      // modulo the count.
      {"RASTERDrawColumns(count 0, image)", [](State& s) {
         s.raster->count = 0;
         RASTERDrawColumns(s.raster, s.image);
         s.raster->count = 256;
       }},
  };
  misuse::expectRefused("RASTER error\n", rows);
  // The vertical line reports through the image module, whose pixels it paints.
  EXPECT_EQ(misuse::printed([] { RASTERVLine(nullptr, 1, 0, 0, 1); }), "IMG error\n");
}

}  // namespace
