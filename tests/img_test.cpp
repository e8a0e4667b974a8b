// Images: creation and sizing, pixel access at the borders, copy and clear, the
// fade against a channel-by-channel reference, and the refused calls (the lines'
// pixels are line_test.cpp's).

#include "imaging/img.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

#include "fixtures.h"
#include "foundation/random.h"
#include "misuse.h"

namespace {

// Each colour channel is non-zero and differs from the others, so a stored pixel cannot be taken
// for black, for one with its channels swapped, or for the 0 that a refused read returns.
constexpr uint32_t ink = 0x00ABCDEFu;

using fixtures::Image;

using fixtures::random32;

// A random pixel whose bytes are often the ones where a channel subtraction
// turns: 0, 1, 0x7F, 0x80, 0xFE and 0xFF.
uint32_t randomPixel() {
  constexpr uint32_t turning[] = {0x00, 0x01, 0x7F, 0x80, 0xFE, 0xFF};
  uint32_t value = 0;
  for (int byte = 0; byte < 4; ++byte) {
    // One draw decides a whole byte, its lowest bit choosing between the table and plain random
    // bits. A draw of 5 is odd and takes turning[2], 0x7F; a draw of 0x120 is even and gives its
    // bits 4 to 11, 0x12.
    const uint32_t pick = static_cast<uint32_t>(velk::rand());
    const uint32_t b = (pick & 1) != 0 ? turning[(pick >> 1) % 6] : (pick >> 4) & 0xFF;
    value |= b << (8 * byte);
  }
  return value;
}

void fillRandom(IMG* image) { fixtures::fillRandom(image, randomPixel); }

using fixtures::pixelsOf;

// Channel by channel, as differences of the masked values in place.
uint32_t referenceFade(uint32_t pixel, uint32_t color) {
  uint32_t result = 0;
  for (const uint32_t mask : {0xFF0000u, 0x00FF00u, 0x0000FFu}) {
    // The channels stay at their own bit positions, so a positive difference never leaves its
    // mask, and the signed 64-bit type lets a negative one be seen and dropped. Fading 0x00400020
    // by 0x303030 leaves 0x100000 of red; green (0 - 0x3000) and blue (0x20 - 0x30) are negative
    // and add nothing.
    const int64_t difference = static_cast<int64_t>(pixel & mask) - static_cast<int64_t>(color & mask);
    if (difference > 0) result |= static_cast<uint32_t>(difference);
  }
  // No mask covers the top byte, so it comes out 0 whatever the pixel held there.
  return result;
}

TEST(Img, NewImageIsSixteenSquareAndBlack) {
  IMG* image = IMGNew();
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->width, 16);
  EXPECT_EQ(image->height, 16);
  ASSERT_NE(image->pixels, nullptr);
  EXPECT_EQ(pixelsOf(image), std::vector<uint32_t>(256, 0u));
  // IMGFree takes the address of the pointer, which is how it can null the caller's own variable.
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
  // The random picture tells a resize that starts again from black apart from one that returns
  // early because the size is unchanged.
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
    // The blocks grow by 16 bytes a round, from 16 to 96, to shift the heap by a different amount
    // before each image. Blocks and images are both held to the end of the loop, so no buffer can
    // simply reuse the place of an earlier one.
    small.push_back(std::malloc(16 * small.size() + 16));
    images.push_back(std::make_unique<Image>(width, height));
    const IMG* image = images.back()->img;
    ASSERT_NE(image->pixels, nullptr);
    // A page is taken as 4096 bytes, and the address must be a multiple of it even for the 1 x 1
    // image, whose picture is four bytes long.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(image->pixels) % 4096, 0u) << width << " x " << height;
    EXPECT_EQ(pixelsOf(image), std::vector<uint32_t>(size_t(width) * height, 0u));
  }
  for (void* block : small) std::free(block);
}

TEST(Img, FailedAllocationLeavesSizeWithoutBufferAndEveryOperationHarmless) {
  Image image(4, 4);
  Image other(4, 4);
  // At four bytes a pixel this comes to just under 2^64 bytes, so the byte count still fits an
  // unsigned 64-bit number and it is the allocation that has to fail.
  IMGResize(image.img, INT32_MAX, INT32_MAX);  // 2^62 pixels cannot be had
  EXPECT_EQ(image.img->width, INT32_MAX);
  EXPECT_EQ(image.img->height, INT32_MAX);
  EXPECT_EQ(image.img->pixels, nullptr);
  // The point (1, 1) and the line's ends lie inside the recorded size, so a bounds check alone
  // would let these calls through to the null buffer.
  IMGClear(image.img);
  IMGPutPixel(image.img, 1, 1, ink);
  IMGFade(image.img, 0x101010);
  IMGLine(image.img, 0, 0, 3, 3, ink);
  EXPECT_EQ(IMGGetPixel(image.img, 1, 1), 0u);
  // A failed resize is not final: asking for a size that can be had brings the image back into
  // use.
  IMGResize(image.img, 4, 4);
  ASSERT_NE(image.img->pixels, nullptr);
  IMGPutPixel(image.img, 1, 2, ink);
  EXPECT_EQ(IMGGetPixel(image.img, 1, 2), ink);
}

TEST(Img, PixelsAreAddressedRowMajorAndOutsideIsIgnored) {
  Image image(7, 5);
  for (int32_t y = 0; y < 5; ++y) {
    // Rows are 7 wide, less than the factor 16, so each position gets its own value and a mixed-up
    // address shows. (3, 2) holds 2 * 16 + 3 = 0x23 and (6, 4) holds 0x46.
    for (int32_t x = 0; x < 7; ++x) IMGPutPixel(image.img, x, y, 0xFF000000u | static_cast<uint32_t>(y * 16 + x));
  }
  EXPECT_EQ(image.img->pixels[3 + 2 * 7], 0xFF000023u);  // (3, 2): full value, top byte kept
  EXPECT_EQ(IMGGetPixel(image.img, 6, 4), 0xFF000046u);
  const std::vector<uint32_t> before = pixelsOf(image.img);
  // Some of these would land on a real pixel if only the computed index were checked: (7, 0) has
  // index 7, which belongs to (0, 1). Each coordinate therefore has to be tested by itself,
  // extremes of the type included.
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
  // 5 x 7 has the same 35 pixels as the 7 x 5 source, 7 x 4 shares its width and 6 x 5 its height,
  // so neither the pixel count nor one matching side is enough for a copy.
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
  // In the first pixel red is 0x80 - 0x30 = 0x50, green 0x40 - 0x30 = 0x10, and blue stops at 0
  // because 0x20 is below 0x30.
  IMGFade(image.img, 0xFF303030u);  // the colour's top byte plays no part
  EXPECT_EQ(IMGGetPixel(image.img, 0, 0), 0x00501000u);
  EXPECT_EQ(IMGGetPixel(image.img, 1, 0), 0x00100000u);  // green stops at 0 without borrowing from red
  IMGPutPixel(image.img, 0, 0, 0xFFFFFFFFu);
  IMGPutPixel(image.img, 1, 0, 0x80123456u);
  // A fade by 0 leaves the three channels alone but still clears the top byte, so it is not a
  // no-op.
  IMGFade(image.img, 0);
  EXPECT_EQ(IMGGetPixel(image.img, 0, 0), 0x00FFFFFFu);
  EXPECT_EQ(IMGGetPixel(image.img, 1, 0), 0x00123456u);
  // The first of these takes 0xFF to 0x7F, and the second stops that at 0. The other pixel's
  // channels are below 0x80 and are black after one.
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
      // The fade works in place, so the expected picture has to be derived from the pixels before
      // the call.
      std::vector<uint32_t> expected = pixelsOf(image.img);
      for (uint32_t& p : expected) p = referenceFade(p, color);
      IMGFade(image.img, color);
      ASSERT_EQ(pixelsOf(image.img), expected) << "colour " << std::hex << color;
    }
  }
}

TEST(ImgMisuse, EveryRefusedCallReportsOnceAndChangesNothing) {
  using State = misuse::TwoImages;
  // Each row pairs a label with one bad call. The INT32_MIN pair matters because the product of
  // its sides is positive, 2^62: a check of the area alone would accept it.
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
         // The arrays and the count are valid here, which leaves the null image as the one reason
         // to refuse.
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
  // The rows share one image, so the size and the null buffer are checked after each call, before
  // the next one relies on them. Comparing the whole printed text also rejects a second report
  // from the same call.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.call);
    EXPECT_EQ(misuse::printed([&] { row.run(empty); }), "IMG error\n");
    EXPECT_EQ(empty.width, 4);
    EXPECT_EQ(empty.pixels, nullptr);
  }
}

}  // namespace
