// Lines: the exact pixels of the worked cases, clipping at every edge and at the
// 32-bit limits, and every form of imaging/line.h's table against the plain walk,
// each fed directly the lines its row takes and all of them through IMGLine and
// IMGLines on random lines, all checked against a walk written here once more.

#include "imaging/line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "fixtures.h"
#include "foundation/random.h"
#include "foundation/simd.h"
#include "imaging/img.h"

namespace {

using Points = std::vector<std::pair<int32_t, int32_t>>;

constexpr uint32_t ink = 0x00ABCDEFu;

using fixtures::Image;
using fixtures::pixelsOf;

using fixtures::random32;

// The points holding the colour, row by row.
Points lit(const IMG* image, uint32_t color) {
  Points points;
  for (int32_t y = 0; y < image->height; ++y) {
    for (int32_t x = 0; x < image->width; ++x) {
      if (IMGGetPixel(image, x, y) == color) points.emplace_back(x, y);
    }
  }
  return points;
}

// True when both images hold the same pixels; compared in place, as the random
// lines compare images of up to half a million pixels after every line.
bool samePixels(const IMG* a, const IMG* b) {
  const size_t count = static_cast<size_t>(a->width) * static_cast<size_t>(a->height);
  return a->width == b->width && a->height == b->height && std::equal(a->pixels, a->pixels + count, b->pixels);
}

Points sorted(Points points) {
  std::sort(points.begin(), points.end(), [](const auto& a, const auto& b) {
    return a.second != b.second ? a.second < b.second : a.first < b.first;
  });
  return points;
}

// The plain walk: after the trivial rejection, every step of the whole line, each
// through IMGPutPixel.
void referenceLine(IMG* image, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t color) {
  if ((x0 < 0 && x1 < 0) || (y0 < 0 && y1 < 0)) return;
  if ((x0 >= image->width && x1 >= image->width) || (y0 >= image->height && y1 >= image->height)) return;
  int64_t dx = static_cast<int64_t>(x1) - x0;
  int64_t dy = static_cast<int64_t>(y1) - y0;
  const int64_t sx = dx < 0 ? -1 : 1;
  const int64_t sy = dy < 0 ? -1 : 1;
  dx *= sx;
  dy *= sy;
  int64_t x = x0;
  int64_t y = y0;
  const bool xMajor = dx > dy;
  int64_t error = (xMajor ? dx : dy) >> 1;
  for (int64_t i = 0; i <= (xMajor ? dx : dy); ++i) {
    if (x >= INT32_MIN && x <= INT32_MAX && y >= INT32_MIN && y <= INT32_MAX) {
      IMGPutPixel(image, static_cast<int32_t>(x), static_cast<int32_t>(y), color);
    }
    if (xMajor) {
      x += sx;
      error -= dy;
      if (error <= 0) { error += dx; y += sy; }
    } else {
      y += sy;
      error -= dx;
      if (error <= 0) { error += dy; x += sx; }
    }
  }
}

// The dispatcher and the plain walk, which must agree on every line.
struct Drawer {
  const char* name;
  void (*line)(IMG*, int32_t, int32_t, int32_t, int32_t, uint32_t);
};
const Drawer drawers[] = {{"IMGLine", IMGLine}, {"LINEPlain", LINEPlain}};

struct LineCase {
  int32_t x0, y0, x1, y1;
  Points expected;
};

// Draws each case by both drawers into a black image of the size: exactly the
// expected pixels take the colour, and no other pixel changes.
template <size_t count>
void expectCases(const LineCase (&cases)[count], int32_t width, int32_t height) {
  for (const LineCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "(" << c.x0 << ", " << c.y0 << ") -> (" << c.x1 << ", " << c.y1 << ")");
    for (const Drawer& draw : drawers) {
      SCOPED_TRACE(draw.name);
      Image image(width, height);
      draw.line(image.img, c.x0, c.y0, c.x1, c.y1, ink);
      EXPECT_EQ(lit(image.img, ink), sorted(c.expected));
      EXPECT_EQ(lit(image.img, 0).size(), static_cast<size_t>(width * height) - c.expected.size());
    }
  }
}

TEST(Line, WorkedCasesDependOnDirection) {
  const LineCase cases[] = {
      {0, 0, 4, 2, {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}}},
      {4, 2, 0, 0, {{4, 2}, {3, 1}, {2, 1}, {1, 0}, {0, 0}}},
      {0, 0, 3, 3, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
      {0, 0, 5, 1, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 1}, {5, 1}}},
      {0, 0, 2, 0, {{0, 0}, {1, 0}, {2, 0}}},
      {2, 5, 2, 1, {{2, 5}, {2, 4}, {2, 3}, {2, 2}, {2, 1}}},
      {3, 4, 3, 4, {{3, 4}}},
      // One-step horizontal and vertical lines step their minor coordinate at once.
      {0, 0, 1, 0, {{0, 0}, {1, 1}}},
      {0, 0, 0, 1, {{0, 0}, {1, 1}}},
      {1, 0, 0, 0, {{1, 0}, {0, 1}}},
      {5, 3, 5, 2, {{5, 3}, {6, 2}}},
      // On the last column or row that step leaves the image and is dropped.
      {8, 3, 8, 2, {{8, 3}}},
      {8, 5, 8, 6, {{8, 5}}},
      {3, 6, 4, 6, {{3, 6}}},
      {4, 6, 3, 6, {{4, 6}}},
      // Steep and falling to the left.
      {6, 0, 4, 6, {{6, 0}, {6, 1}, {5, 2}, {5, 3}, {5, 4}, {4, 5}, {4, 6}}},
  };
  expectCases(cases, 9, 7);
}

TEST(Line, IsClippedPixelByPixel) {
  Points row10;
  for (int32_t x = 0; x < 256; ++x) row10.emplace_back(x, 10);
  Points diagonal;
  for (int32_t i = 0; i < 256; ++i) diagonal.emplace_back(i, i);
  Points column1;
  for (int32_t y = 0; y < 256; ++y) column1.emplace_back(1, y);
  Points column1Then0 = {{0, 0}};
  for (int32_t y = 1; y < 256; ++y) column1Then0.emplace_back(1, y);
  const LineCase cases[] = {
      {-100, 10, 300, 10, row10},
      {-5, -1, -1, 300, {}},             // rejected: both ends left of the image
      {-10, 5, 5, -10, {}},              // walks only outside points
      {300, -20, 260, 400, {}},          // rejected: both ends right of it
      {-1, 10, -1, 9, {}},               // rejected, though its first step would enter
      {INT32_MIN, 10, INT32_MAX, 10, row10},
      {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, diagonal},
      {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN, diagonal},
      // The error of a 2^32-step walk runs out just above row 0.
      {0, INT32_MIN, 1, INT32_MAX, column1},
      {1, INT32_MAX, 0, INT32_MIN, column1Then0},
  };
  expectCases(cases, 256, 256);
}

TEST(Line, EveryFormMatchesThePlainWalkOnRandomLines) {
  struct Range {
    int32_t width, height, spread, lines;
  };
  // The lines inside of at most 15 steps each way are stored from tables of 16-bit
  // steps, and those of up to 255 from 16-bit step pairs, which rows of 32768
  // pixels would not fit. Short lines across an edge are drawn from 16-bit (x, y)
  // pairs while the image and the first end fit them: the images 32767 and 32768
  // long put the lines on either side of the first end's limit, 16384.
  const Range ranges[] = {{9, 7, 12, 400},      {37, 23, 80, 400},      {256, 256, 700, 400},
                          {256, 256, 120, 400},  {31, 17, 14, 400},      {64, 48, 300000, 60},
                          {32767, 9, 10, 200},   {32768, 9, 10, 200},    {256, 256, 16, 400},
                          {9, 32767, 10, 200},   {9, 32768, 10, 200},
                          {32767, 16, 24, 120},  {32768, 16, 24, 120},   {300, 300, 140, 400},
                          {1, 6, 4, 100},        {2, 2, 3, 100},         {6, 1, 4, 100}};
  // The lines also go through IMGLines in batches of up to `batch` lines of one
  // colour, which must leave the same pixels.
  constexpr int batch = 5;
  velk::srand(7130);
  for (const Range& r : ranges) {
    Image fast(r.width, r.height);
    Image plain(r.width, r.height);
    Image batched(r.width, r.height);
    Image walked(r.width, r.height);
    int32_t ends[4][batch];
    for (int i = 0; i < r.lines; ++i) {
      int32_t v[4];
      for (int32_t c = 0; c < 4; ++c)
        v[c] = static_cast<int32_t>(random32() % static_cast<uint32_t>(2 * r.spread + 1)) - r.spread + (c % 2 ? r.height : r.width) / 2;
      // Now and then a line that runs along the image or ends on its border.
      if (i % 5 == 1) v[3] = v[1];
      if (i % 7 == 2) v[0] = 0;
      if (i % 11 == 3) v[2] = r.width - 1;
      // Every 15 lines: five batches of one, batches of three and two, one of five.
      // Each line of a batch has the batch's colour.
      const int inGroup = i % 15 % 5;
      const int size = i % 15 < 5 ? 1 : i % 15 < 10 ? 3 : batch;
      const int first = i - inGroup % size;
      const auto color = static_cast<uint32_t>(first + 1);
      IMGLine(fast.img, v[0], v[1], v[2], v[3], color);
      referenceLine(plain.img, v[0], v[1], v[2], v[3], color);
      LINEPlain(walked.img, v[0], v[1], v[2], v[3], color);
      ASSERT_TRUE(samePixels(fast.img, plain.img))
          << r.width << " x " << r.height << ": (" << v[0] << ", " << v[1] << ") -> (" << v[2] << ", " << v[3] << ")";
      ASSERT_TRUE(samePixels(walked.img, plain.img))
          << "LINEPlain, " << r.width << " x " << r.height << ": (" << v[0] << ", " << v[1] << ") -> (" << v[2] << ", " << v[3] << ")";
      for (int32_t c = 0; c < 4; ++c) ends[c][i - first] = v[c];
      if (i - first + 1 == size || inGroup == batch - 1 || i + 1 == r.lines) {
        IMGLines(batched.img, ends[0], ends[1], ends[2], ends[3], i - first + 1, color);
        ASSERT_TRUE(samePixels(batched.img, plain.img)) << r.width << " x " << r.height << ": batch from line " << first;
      }
    }
  }
}

// The short lines are stored through offsets made for one width at a time: lines
// that go into images of other widths in turn must each land as in their own image.
TEST(Line, ShortLinesFollowTheWidthOfEachImage) {
  const int32_t widths[] = {40, 41, 16, 40};
  std::vector<std::unique_ptr<Image>> fast;
  std::vector<std::unique_ptr<Image>> plain;
  for (const int32_t width : widths) {
    fast.push_back(std::make_unique<Image>(width, 20));
    plain.push_back(std::make_unique<Image>(width, 20));
  }
  velk::srand(7132);
  for (int i = 0; i < 400; ++i) {
    const size_t which = static_cast<size_t>(i) % std::size(widths);
    int32_t v[4];
    for (int32_t c = 0; c < 4; ++c) v[c] = static_cast<int32_t>(random32() % (c % 2 ? 20u : 16u));
    const auto color = static_cast<uint32_t>(i + 1);
    if (i % 2) IMGLine(fast[which]->img, v[0], v[1], v[2], v[3], color);
    else IMGLines(fast[which]->img, &v[0], &v[1], &v[2], &v[3], 1, color);
    referenceLine(plain[which]->img, v[0], v[1], v[2], v[3], color);
    ASSERT_EQ(pixelsOf(fast[which]->img), pixelsOf(plain[which]->img))
        << "width " << widths[which] << ": (" << v[0] << ", " << v[1] << ") -> (" << v[2] << ", " << v[3] << ")";
  }
}

// Lines with both ends inside take the fast walks; long ones run on either side of
// the longest drawn four pixels at a time (255 steps) and of the longest drawn
// through the 64-bit reciprocal (8192 steps), at every slope.
TEST(Line, LongLinesInsideMatchThePlainWalk) {
  const struct { int32_t width, height, lines; } sizes[] = {{8400, 24, 300}, {24, 8400, 300}, {1500, 1500, 80},
                                                            {257, 257, 600}, {256, 20, 300}, {20, 257, 300}};
  velk::srand(7131);
  for (const auto& size : sizes) {
    Image fast(size.width, size.height);
    Image plain(size.width, size.height);
    for (int i = 0; i < size.lines; ++i) {
      const int32_t x0 = static_cast<int32_t>(random32() % static_cast<uint32_t>(size.width));
      const int32_t y0 = static_cast<int32_t>(random32() % static_cast<uint32_t>(size.height));
      int32_t x1 = static_cast<int32_t>(random32() % static_cast<uint32_t>(size.width));
      int32_t y1 = static_cast<int32_t>(random32() % static_cast<uint32_t>(size.height));
      if (i % 3 == 1) (size.width > size.height ? x1 : y1) = i % 2 ? 0 : (size.width > size.height ? size.width : size.height) - 1;
      const auto color = static_cast<uint32_t>(i + 1);
      IMGLine(fast.img, x0, y0, x1, y1, color);
      referenceLine(plain.img, x0, y0, x1, y1, color);
      ASSERT_TRUE(samePixels(fast.img, plain.img))
          << size.width << " x " << size.height << ": (" << x0 << ", " << y0 << ") -> (" << x1 << ", " << y1 << ")";
    }
  }
}

// Each fast form on its own, over every line its row of the table takes from
// starts in the middle and by each edge of a 40 x 30 image, against LINEPlain:
// the dispatcher could hide a form's fault by sending it fewer lines.
TEST(Line, EachFormAloneMatchesThePlainWalk) {
  constexpr int32_t width = 40, height = 30, reach = 15;
  const std::pair<int32_t, int32_t> starts[] = {{20, 15}, {0, 0}, {39, 29}, {0, 29}, {39, 0}, {16, 0}, {0, 14}, {39, 9}, {7, 29}};
  struct Form {
    const char* name;
    // Draws the line and returns true when the form takes it.
    bool (*draw)(IMG*, int32_t, int32_t, int32_t, int32_t, uint32_t, uint32_t, uint32_t);
  };
  const auto inside = [](int32_t x, int32_t y) { return x >= 0 && x < width && y >= 0 && y < height; };
  const Form forms[] = {
      {"LINEMedium", [](IMG* image, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t adx, uint32_t ady, uint32_t color) {
         const uint32_t steps = adx | ady;
         if (steps < LINEShortSide || steps >= LINEMediumSide) return false;
         LINEMedium(image, image->width, x0, y0, x1, y1, adx, ady, color);
         return true;
       }},
      {"LINEInside", [](IMG* image, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t, uint32_t, uint32_t color) {
         return LINEInside(image, x0, y0, x1, y1, color);
       }},
  };
  int32_t drawn[std::size(forms)] = {};
  for (const auto& [x0, y0] : starts) {
    for (int32_t dx = -reach; dx <= reach; ++dx) {
      for (int32_t dy = -reach; dy <= reach; ++dy) {
        const int32_t x1 = x0 + dx, y1 = y0 + dy;
        if (!inside(x1, y1)) continue;
        for (size_t f = 0; f < std::size(forms); ++f) {
          Image fast(width, height);
          Image plain(width, height);
          if (!forms[f].draw(fast.img, x0, y0, x1, y1, static_cast<uint32_t>(dx < 0 ? -dx : dx), static_cast<uint32_t>(dy < 0 ? -dy : dy), ink)) continue;
          drawn[f] += 1;
          LINEPlain(plain.img, x0, y0, x1, y1, ink);
          ASSERT_EQ(pixelsOf(fast.img), pixelsOf(plain.img)) << forms[f].name << ": (" << x0 << ", " << y0 << ") -> (" << x1 << ", " << y1 << ")";
        }
      }
    }
  }
  for (size_t f = 0; f < std::size(forms); ++f) EXPECT_GT(drawn[f], 500) << forms[f].name << " took too few lines to prove anything";
}

#if defined(VELK_SSE2)
// The clipped short form over every line of up to 7 steps each way from every
// start within 8 pixels of a 12 x 9 image, inside or not: it must store exactly
// the pixels of the plain walk that lie inside, and nothing for a line without one.
TEST(Line, TheClippedShortFormMatchesThePlainWalk) {
  constexpr int32_t width = 12, height = 9, reach = 7, margin = 8;
  for (int32_t x0 = -margin; x0 < width + margin; ++x0) {
    for (int32_t y0 = -margin; y0 < height + margin; ++y0) {
      for (int32_t dx = -reach; dx <= reach; ++dx) {
        for (int32_t dy = -reach; dy <= reach; ++dy) {
          Image fast(width, height);
          Image plain(width, height);
          LINEShortClipped(fast.img, x0, y0, x0 + dx, y0 + dy, static_cast<uint32_t>(dx < 0 ? -dx : dx), static_cast<uint32_t>(dy < 0 ? -dy : dy), ink);
          LINEPlain(plain.img, x0, y0, x0 + dx, y0 + dy, ink);
          ASSERT_EQ(pixelsOf(fast.img), pixelsOf(plain.img)) << "(" << x0 << ", " << y0 << ") -> (" << x0 + dx << ", " << y0 + dy << ")";
        }
      }
    }
  }
}
#endif

}  // namespace
