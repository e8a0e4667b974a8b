// Images: creation and sizing, pixel access at the borders, copy and clear, the
// fade against a channel-by-channel reference, and the exact pixels of lines,
// both the worked cases and a plain unclipped walk on random lines.

#include "imaging/img.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

#include "foundation/random.h"
#include "fixtures.h"
#include "misuse.h"

namespace {

using Points = std::vector<std::pair<int32_t, int32_t>>;

constexpr uint32_t ink = 0x00ABCDEFu;

using fixtures::Image;

// A 32-bit value from the project's generator.
uint32_t random32() {
  const auto high = static_cast<uint32_t>(velk::rand());
  const auto middle = static_cast<uint32_t>(velk::rand());
  const auto low = static_cast<uint32_t>(velk::rand());
  return (high << 30) ^ (middle << 15) ^ low;
}

// A random pixel whose bytes are often the ones where a channel subtraction
// turns: 0, 1, 0x7F, 0x80, 0xFE and 0xFF.
uint32_t randomPixel() {
  constexpr uint32_t turning[] = {0x00, 0x01, 0x7F, 0x80, 0xFE, 0xFF};
  uint32_t value = 0;
  for (int byte = 0; byte < 4; ++byte) {
    const uint32_t pick = static_cast<uint32_t>(velk::rand());
    const uint32_t b = (pick & 1) != 0 ? turning[(pick >> 1) % 6] : (pick >> 4) & 0xFF;
    value |= b << (8 * byte);
  }
  return value;
}

void fillRandom(IMG* image) { fixtures::fillRandom(image, randomPixel); }

using fixtures::pixelsOf;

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

Points sorted(Points points) {
  std::sort(points.begin(), points.end(), [](const auto& a, const auto& b) {
    return a.second != b.second ? a.second < b.second : a.first < b.first;
  });
  return points;
}

// Channel by channel, as differences of the masked values in place.
uint32_t referenceFade(uint32_t pixel, uint32_t color) {
  uint32_t result = 0;
  for (const uint32_t mask : {0xFF0000u, 0x00FF00u, 0x0000FFu}) {
    const int64_t difference = static_cast<int64_t>(pixel & mask) - static_cast<int64_t>(color & mask);
    if (difference > 0) result |= static_cast<uint32_t>(difference);
  }
  return result;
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

TEST(Img, NewImageIsSixteenSquareAndBlack) {
  IMG* image = IMGNew();
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->width, 16);
  EXPECT_EQ(image->height, 16);
  ASSERT_NE(image->pixels, nullptr);
  EXPECT_EQ(pixelsOf(image), std::vector<uint32_t>(256, 0u));
  IMGFree(&image);
  EXPECT_EQ(image, nullptr);
  IMGFree(&image);  // a second free through the nulled pointer does nothing
  EXPECT_EQ(image, nullptr);
}

TEST(Img, ResizeDropsThePictureEvenAtTheSameSize) {
  Image image(7, 5);
  ASSERT_NE(image.img, nullptr);
  EXPECT_EQ(image.img->width, 7);
  EXPECT_EQ(image.img->height, 5);
  fillRandom(image.img);
  IMGResize(image.img, 7, 5);
  EXPECT_EQ(pixelsOf(image.img), std::vector<uint32_t>(35, 0u));
  IMGPutPixel(image.img, 6, 4, ink);
  IMGResize(image.img, 3, 9);
  EXPECT_EQ(image.img->width, 3);
  EXPECT_EQ(image.img->height, 9);
  EXPECT_EQ(pixelsOf(image.img), std::vector<uint32_t>(27, 0u));
}

TEST(Img, PixelBuffersStartOnAPageWhateverTheHeapHeld) {
  // Freeing a large block makes the C library serve later large blocks from the
  // heap, and small blocks between them shift where those land.
  std::free(std::malloc(4u << 20));
  std::vector<void*> small;
  std::vector<std::unique_ptr<Image>> images;
  const std::pair<int32_t, int32_t> sizes[] = {{256, 256}, {256, 256}, {7, 5}, {300, 3}, {1, 1}, {256, 256}};
  for (const auto& [width, height] : sizes) {
    small.push_back(std::malloc(16 * small.size() + 16));
    images.push_back(std::make_unique<Image>(width, height));
    const IMG* image = images.back()->img;
    ASSERT_NE(image->pixels, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(image->pixels) % 4096, 0u) << width << " x " << height;
    EXPECT_EQ(pixelsOf(image), std::vector<uint32_t>(size_t(width) * height, 0u));
  }
  for (void* block : small) std::free(block);
}

TEST(Img, FailedAllocationLeavesSizeWithoutBufferAndEveryOperationHarmless) {
  Image image(4, 4);
  Image other(4, 4);
  IMGResize(image.img, INT32_MAX, INT32_MAX);  // 2^62 pixels cannot be had
  EXPECT_EQ(image.img->width, INT32_MAX);
  EXPECT_EQ(image.img->height, INT32_MAX);
  EXPECT_EQ(image.img->pixels, nullptr);
  IMGClear(image.img);
  IMGPutPixel(image.img, 1, 1, ink);
  IMGFade(image.img, 0x101010);
  IMGLine(image.img, 0, 0, 3, 3, ink);
  EXPECT_EQ(IMGGetPixel(image.img, 1, 1), 0u);
  IMGResize(image.img, 4, 4);
  ASSERT_NE(image.img->pixels, nullptr);
  IMGPutPixel(image.img, 1, 2, ink);
  EXPECT_EQ(IMGGetPixel(image.img, 1, 2), ink);
}

TEST(Img, PixelsAreAddressedRowMajorAndOutsideIsIgnored) {
  Image image(7, 5);
  for (int32_t y = 0; y < 5; ++y) {
    for (int32_t x = 0; x < 7; ++x) IMGPutPixel(image.img, x, y, 0xFF000000u | static_cast<uint32_t>(y * 16 + x));
  }
  EXPECT_EQ(image.img->pixels[3 + 2 * 7], 0xFF000023u);  // (3, 2): full value, top byte kept
  EXPECT_EQ(IMGGetPixel(image.img, 6, 4), 0xFF000046u);
  const std::vector<uint32_t> before = pixelsOf(image.img);
  const std::pair<int32_t, int32_t> outside[] = {{-1, 0}, {7, 0}, {0, 5}, {0, -1}, {7, 5}, {INT32_MIN, 2}, {2, INT32_MAX}};
  for (const auto& [x, y] : outside) {
    SCOPED_TRACE(testing::Message() << "(" << x << ", " << y << ")");
    EXPECT_EQ(IMGGetPixel(image.img, x, y), 0u);
    IMGPutPixel(image.img, x, y, ink);
    EXPECT_EQ(pixelsOf(image.img), before);
  }
}

TEST(Img, ClearBlackensEveryPixelTopByteIncluded) {
  Image image(5, 3);
  fillRandom(image.img);
  IMGClear(image.img);
  EXPECT_EQ(pixelsOf(image.img), std::vector<uint32_t>(15, 0u));
}

TEST(Img, CopyTakesEveryPixelOnlyBetweenEqualSizes) {
  Image source(7, 5);
  Image same(7, 5);
  fillRandom(source.img);
  IMGCopyPixels(source.img, same.img);
  EXPECT_EQ(pixelsOf(same.img), pixelsOf(source.img));

  Image big(256, 256);
  fillRandom(big.img);
  const std::pair<int32_t, int32_t> others[] = {{16, 16}, {5, 7}, {7, 4}, {6, 5}};
  for (const auto& [width, height] : others) {
    SCOPED_TRACE(testing::Message() << width << " x " << height);
    Image destination(width, height);
    fillRandom(destination.img);
    const std::vector<uint32_t> before = pixelsOf(destination.img);
    IMGCopyPixels(big.img, destination.img);
    IMGCopyPixels(source.img, destination.img);
    EXPECT_EQ(pixelsOf(destination.img), before);
  }
}

TEST(Img, FadeWorkedValues) {
  Image image(2, 1);
  IMGPutPixel(image.img, 0, 0, 0x12804020u);
  IMGPutPixel(image.img, 1, 0, 0x00400020u);
  IMGFade(image.img, 0xFF303030u);  // the colour's top byte plays no part
  EXPECT_EQ(IMGGetPixel(image.img, 0, 0), 0x00501000u);
  EXPECT_EQ(IMGGetPixel(image.img, 1, 0), 0x00100000u);  // green stops at 0 without borrowing from red
  IMGPutPixel(image.img, 0, 0, 0xFFFFFFFFu);
  IMGPutPixel(image.img, 1, 0, 0x80123456u);
  IMGFade(image.img, 0);
  EXPECT_EQ(IMGGetPixel(image.img, 0, 0), 0x00FFFFFFu);
  EXPECT_EQ(IMGGetPixel(image.img, 1, 0), 0x00123456u);
  IMGFade(image.img, 0x808080);
  IMGFade(image.img, 0x808080);
  EXPECT_EQ(pixelsOf(image.img), std::vector<uint32_t>(2, 0u));
}

TEST(Img, FadeMatchesChannelReferenceOnRandomImages) {
  const std::pair<int32_t, int32_t> sizes[] = {{1, 1}, {3, 7}, {5, 1}, {2, 2}, {17, 3}, {256, 256}};
  for (const auto& [width, height] : sizes) {
    for (uint32_t seed = 1; seed <= 40; ++seed) {
      SCOPED_TRACE(testing::Message() << width << " x " << height << ", seed " << seed);
      velk::srand(seed);
      Image image(width, height);
      fillRandom(image.img);
      const uint32_t color = seed % 4 == 0 ? random32() : randomPixel();
      std::vector<uint32_t> expected = pixelsOf(image.img);
      for (uint32_t& p : expected) p = referenceFade(p, color);
      IMGFade(image.img, color);
      ASSERT_EQ(pixelsOf(image.img), expected) << "colour " << std::hex << color;
    }
  }
}

struct LineCase {
  int32_t x0, y0, x1, y1;
  Points expected;
};

TEST(Img, LineWorkedCasesDependOnDirection) {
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
  for (const LineCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "(" << c.x0 << ", " << c.y0 << ") -> (" << c.x1 << ", " << c.y1 << ")");
    Image image(9, 7);
    IMGLine(image.img, c.x0, c.y0, c.x1, c.y1, ink);
    EXPECT_EQ(lit(image.img, ink), sorted(c.expected));
    EXPECT_EQ(lit(image.img, 0).size(), 63u - c.expected.size());
  }
}

TEST(Img, LineIsClippedPixelByPixel) {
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
  for (const LineCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "(" << c.x0 << ", " << c.y0 << ") -> (" << c.x1 << ", " << c.y1 << ")");
    Image image(256, 256);
    IMGLine(image.img, c.x0, c.y0, c.x1, c.y1, ink);
    EXPECT_EQ(lit(image.img, ink), sorted(c.expected));
  }
}

TEST(Img, LineMatchesThePlainWalkOnRandomLines) {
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
      ASSERT_EQ(pixelsOf(fast.img), pixelsOf(plain.img))
          << r.width << " x " << r.height << ": (" << v[0] << ", " << v[1] << ") -> (" << v[2] << ", " << v[3] << ")";
      for (int32_t c = 0; c < 4; ++c) ends[c][i - first] = v[c];
      if (i - first + 1 == size || inGroup == batch - 1 || i + 1 == r.lines) {
        IMGLines(batched.img, ends[0], ends[1], ends[2], ends[3], i - first + 1, color);
        ASSERT_EQ(pixelsOf(batched.img), pixelsOf(plain.img)) << r.width << " x " << r.height << ": batch from line " << first;
      }
    }
  }
}

// The short lines are stored through offsets made for one width at a time: lines
// that go into images of other widths in turn must each land as in their own image.
TEST(Img, ShortLinesFollowTheWidthOfEachImage) {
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
TEST(Img, LongLinesInsideMatchThePlainWalk) {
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
      ASSERT_EQ(pixelsOf(fast.img), pixelsOf(plain.img))
          << size.width << " x " << size.height << ": (" << x0 << ", " << y0 << ") -> (" << x1 << ", " << y1 << ")";
    }
  }
}

TEST(ImgMisuse, EveryRefusedCallReportsOnceAndChangesNothing) {
  using State = misuse::TwoImages;
  const misuse::Row<State> rows[] = {
      {"IMGFree(null)", [](State&) { IMGFree(nullptr); }},
      {"IMGFree(&null)", [](State&) { IMG* none = nullptr; IMGFree(&none); }},
      {"IMGResize(null, 4, 4)", [](State&) { IMGResize(nullptr, 4, 4); }},
      {"IMGResize(image, 0, 5)", [](State& s) { IMGResize(s.source.img, 0, 5); }},
      {"IMGResize(image, 7, 0)", [](State& s) { IMGResize(s.source.img, 7, 0); }},
      {"IMGResize(image, -1, 5)", [](State& s) { IMGResize(s.source.img, -1, 5); }},
      {"IMGResize(image, 7, -3)", [](State& s) { IMGResize(s.source.img, 7, -3); }},
      {"IMGResize(image, INT32_MIN, INT32_MIN)",
       [](State& s) { IMGResize(s.source.img, INT32_MIN, INT32_MIN); }},
      {"IMGClear(null)", [](State&) { IMGClear(nullptr); }},
      {"IMGCopyPixels(null, image)", [](State& s) { IMGCopyPixels(nullptr, s.destination.img); }},
      {"IMGCopyPixels(image, null)", [](State& s) { IMGCopyPixels(s.source.img, nullptr); }},
      {"IMGCopyPixels(other size)", [](State& s) {
         Image wider(4, 2);
         IMGCopyPixels(wider.img, s.destination.img);
       }},
      {"IMGCopyPixels(no pixels)", [](State& s) {
         IMG empty{3, 2, nullptr};
         IMGCopyPixels(&empty, s.destination.img);
       }},
      {"IMGPutPixel(null, ...)", [](State&) { IMGPutPixel(nullptr, 0, 0, ink); }},
      {"IMGGetPixel(null, ...)", [](State&) { EXPECT_EQ(IMGGetPixel(nullptr, 0, 0), 0u); }},
      {"IMGFade(null, ...)", [](State&) { IMGFade(nullptr, 0x101010); }},
      {"IMGLine(null, ...)", [](State&) { IMGLine(nullptr, 0, 0, 2, 1, ink); }},
      {"IMGLines(null, ...)", [](State&) {
         const int32_t at[1] = {1};
         IMGLines(nullptr, at, at, at, at, 1, ink);
       }},
      {"IMGLines(..., no ends)", [](State& s) { IMGLines(s.destination.img, nullptr, nullptr, nullptr, nullptr, 2, ink); }},
      {"IMGLines(..., -1 lines)", [](State& s) {
         const int32_t at[1] = {1};
         IMGLines(s.destination.img, at, at, at, at, -1, ink);
       }},
  };
  misuse::expectRefused("IMG error\n", rows);
}

// An image whose buffer could not be had keeps its size and refuses every use.
TEST(ImgMisuse, AnImageWithoutPixelsRefusesEveryUse) {
  IMG empty{4, 4, nullptr};
  const misuse::Row<IMG> rows[] = {
      {"IMGClear", [](IMG& image) { IMGClear(&image); }},
      {"IMGPutPixel", [](IMG& image) { IMGPutPixel(&image, 1, 1, ink); }},
      {"IMGGetPixel", [](IMG& image) { EXPECT_EQ(IMGGetPixel(&image, 1, 1), 0u); }},
      {"IMGFade", [](IMG& image) { IMGFade(&image, 0x101010); }},
      {"IMGLine", [](IMG& image) { IMGLine(&image, 0, 0, 3, 3, ink); }},
      {"IMGLines", [](IMG& image) {
         const int32_t from[1] = {0}, to[1] = {3};
         IMGLines(&image, from, from, to, to, 1, ink);
       }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.call);
    EXPECT_EQ(misuse::printed([&] { row.run(empty); }), "IMG error\n");
    EXPECT_EQ(empty.width, 4);
    EXPECT_EQ(empty.pixels, nullptr);
  }
}

}  // namespace
