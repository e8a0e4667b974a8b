// Image effects: the worked rows of both filters, and the row-by-row forms against
// a plain channel-by-channel reference walked through IMGGetPixel and IMGPutPixel
// on random images of many sizes, destinations of other sizes included.

#include "imaging/imgfx.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include "fixtures.h"
#include "foundation/random.h"
#include "imaging/img.h"
#include "misuse.h"

namespace {

using Row = std::vector<uint32_t>;

// Wide enough that a filter reaching two columns to each side has both its edge columns and a long
// undisturbed middle.
constexpr int32_t rowWidth = 24;

using fixtures::Image;

// A random 32-bit pixel, top byte included.
uint32_t randomPixel() {
  const auto high = static_cast<uint32_t>(velk::rand());
  const auto low = static_cast<uint32_t>(velk::rand());
  const uint32_t value = (high << 17) ^ (low << 2) ^ (high >> 13);
  // Saturated channels now and then, where a sum could spill into the next one.
  return (low & 7) == 0 ? value | 0x00FFFFFFu : value;
}

// Mostly black: a lit pixel in about 300 and a few with only the top byte set,
// so that whole stretches of a row are black and stretches are lit.
uint32_t sparsePixel() {
  const auto draw = static_cast<uint32_t>(velk::rand()) % 300;
  if (draw == 0) return randomPixel();
  // Draws 1 to 3 give a pixel that is non-zero as a word yet black in its three channels. It has
  // to filter like black, so a form that skips black stretches must still produce a zero top byte
  // there.
  return draw < 4 ? 0xC5000000u : 0u;
}

// The pictures every fast form is checked on: busy (every pixel random) and sparse.
using Fill = uint32_t (*)();
// The name goes into the failure trace; the tests choose between the two pictures by the seed's
// parity.
constexpr std::pair<const char*, Fill> fills[] = {{"busy", randomPixel}, {"sparse", sparsePixel}};

void fillRandom(IMG* image, Fill pixel = randomPixel) { fixtures::fillRandom(image, pixel); }

using fixtures::pixelsOf;

Row rowOf(const IMG* image, int32_t y) {
  Row row;
  for (int32_t x = 0; x < image->width; ++x) row.push_back(IMGGetPixel(image, x, y));
  return row;
}

// The plain filter: every source position, each channel of the five pixels read
// one by one, the result put through IMGPutPixel. shift < 0 means the blur.
void referenceFilter(const IMG* source, IMG* destination, int32_t shift) {
  for (int32_t y = source->height - 1; y >= 0; --y) {
    // Positions run over the source, not the destination. IMGPutPixel ignores those outside a
    // smaller destination, and a larger one keeps its old pixels beyond the source's area.
    for (int32_t x = source->width - 1; x >= 0; --x) {
      uint32_t out = 0;
      for (const int bit : {16, 8, 0}) {
        uint32_t c[5];
        // Columns x - 2 to x + 2 are read. Outside the image IMGGetPixel gives 0, so the missing
        // neighbours count as black and the edges come out darker.
        for (int k = 0; k < 5; ++k) c[k] = (IMGGetPixel(source, x + k - 2, y) >> bit) & 0xFF;
        uint32_t value = 0;
        if (shift < 0) {
          // The weights 1, 1, 4, 1, 1 add up to 8, so the result cannot pass 255 and needs no
          // limit. A lone white pixel gives 1020 >> 3 = 0x7F in its own column and 255 >> 3 = 0x1F
          // in the four beside it.
          value = (c[0] + c[1] + 4 * c[2] + c[3] + c[4]) >> 3;
        } else {
          // Each neighbour is shifted before it is added, so its remainder is lost separately:
          // four neighbours of 7 at shift 3 add nothing, where shifting their sum of 28 would give
          // 3. The total can pass 255, as white on white does with 255 + 4 * 31 = 379, hence the
          // limit. From shift 8 on the neighbours vanish.
          value = c[2] + (c[0] >> shift) + (c[1] >> shift) + (c[3] >> shift) + (c[4] >> shift);
          if (value > 255) value = 255;
        }
        out |= value << bit;
      }
      IMGPutPixel(destination, x, y, out);
    }
  }
}

// The filter under test, shift < 0 meaning the blur as in the reference.
void filter(const IMG* source, IMG* destination, int32_t shift) {
  if (shift < 0) IMGFXBlur(source, destination);
  else IMGFXGlow(source, destination, shift);
}

Row grey(uint32_t level) { return Row(rowWidth, level * 0x010101u); }

// A grey row whose two outermost columns on each side are the given levels.
Row greyEdges(uint32_t inside, uint32_t second, uint32_t outer) {
  Row row = grey(inside);
  // The second column lacks one neighbour and the outermost two. Blurring grey 128 gives (4 + 3) *
  // 128 / 8 = 112 and (4 + 2) * 128 / 8 = 96; the glow at shift 3 gives 128 + 3 * 16 = 176 and 128
  // + 2 * 16 = 160.
  row[1] = row[rowWidth - 2] = second * 0x010101u;
  row[0] = row[rowWidth - 1] = outer * 0x010101u;
  return row;
}

// A black row with the given pixels set.
Row sparse(std::initializer_list<std::pair<int, uint32_t>> pixels) {
  Row row(rowWidth, 0u);
  for (const auto& [x, value] : pixels) row[x] = value;
  return row;
}

// The rows a picture should become, each computed from the input directly; the glow is the one at
// shift 3.
struct WorkedRow {
  const char* name;
  Row input, blur, glow;
};

TEST(Imgfx, WorkedRowsOfBothFilters) {
  // Red beside blue shows that channels do not mix: at column 5 the blur keeps 0x7F of its own red
  // and takes 0x1F of blue from column 6. White stays white under the glow even at the edges,
  // because 255 plus anything is cut to 255.
  const WorkedRow rows[] = {
      {"white pixel at 10", sparse({{10, 0xFFFFFF}}),
       sparse({{8, 0x1F1F1F}, {9, 0x1F1F1F}, {10, 0x7F7F7F}, {11, 0x1F1F1F}, {12, 0x1F1F1F}}),
       sparse({{8, 0x1F1F1F}, {9, 0x1F1F1F}, {10, 0xFFFFFF}, {11, 0x1F1F1F}, {12, 0x1F1F1F}})},
      {"red at 5 beside blue at 6", sparse({{5, 0xFF0000}, {6, 0x0000FF}}),
       sparse({{3, 0x1F0000}, {4, 0x1F001F}, {5, 0x7F001F}, {6, 0x1F007F}, {7, 0x1F001F}, {8, 0x00001F}}),
       sparse({{3, 0x1F0000}, {4, 0x1F001F}, {5, 0xFF001F}, {6, 0x1F00FF}, {7, 0x1F001F}, {8, 0x00001F}})},
      {"grey 128", grey(128), greyEdges(128, 112, 96), greyEdges(192, 176, 160)},
      {"white", grey(255), greyEdges(255, 223, 191), grey(255)},
  };
  for (const WorkedRow& r : rows) {
    SCOPED_TRACE(r.name);
    Image source(rowWidth, 3);
    // The row is put in the middle of three, so a filter that reached up or down would light a row
    // that must stay black.
    for (int32_t x = 0; x < rowWidth; ++x) IMGPutPixel(source.img, x, 1, r.input[x]);
    Image blurred(rowWidth, 3);
    Image glowed(rowWidth, 3);
    IMGFXBlur(source.img, blurred.img);
    IMGFXGlow(source.img, glowed.img, 3);
    EXPECT_EQ(rowOf(blurred.img, 1), r.blur);
    EXPECT_EQ(rowOf(glowed.img, 1), r.glow);
    for (const int32_t y : {0, 2}) {  // rows never reach each other
      EXPECT_EQ(rowOf(blurred.img, y), Row(rowWidth, 0u));
      EXPECT_EQ(rowOf(glowed.img, y), Row(rowWidth, 0u));
    }
  }
}

TEST(Imgfx, FiltersMatchThePlainFormOnRandomImages) {
  // Widths below 5 have no column with both neighbours present on each side, so there the edge
  // handling does all the work.
  const std::pair<int32_t, int32_t> sizes[] = {{1, 1}, {3, 7}, {5, 1}, {2, 2}, {4, 1}, {6, 2},  {7, 3},
                                               {9, 4}, {13, 5}, {15, 2}, {16, 3}, {17, 2}, {18, 2}, {19, 3},
                                               {20, 2}, {34, 2}, {35, 3}, {48, 2}, {64, 2}, {80, 3},
                                               {96, 3}, {112, 2}, {256, 256}};
  // Seeds 1 to 52 go round the 13 entries four times. As 13 is odd, the parity of the seed changes
  // from one round to the next, so each entry meets the busy and the sparse picture twice.
  constexpr int32_t shifts[] = {-1, 3, -1, 0, 1, 2, 4, 5, 6, 7, 8, 9, 31};
  for (const auto& [width, height] : sizes) {
    for (uint32_t seed = 1; seed <= 52; ++seed) {
      const int32_t shift = shifts[seed % 13];
      const auto& [picture, pixel] = fills[seed % 2];
      SCOPED_TRACE(testing::Message() << width << " x " << height << ", " << picture << ", seed " << seed
                                      << ", shift " << shift);
      velk::srand(seed);
      Image source(width, height);
      Image fast(width, height);
      Image plain(width, height);
      fillRandom(source.img, pixel);
      // The destination starts with random pixels, so one that the filter fails to write shows up
      // as a difference instead of passing as black.
      fillRandom(fast.img);
      IMGCopyPixels(fast.img, plain.img);
      const std::vector<uint32_t> before = pixelsOf(source.img);
      filter(source.img, fast.img, shift);
      referenceFilter(source.img, plain.img, shift);
      ASSERT_EQ(pixelsOf(fast.img), pixelsOf(plain.img));
      EXPECT_EQ(pixelsOf(source.img), before);
      // Checked apart from the comparison, so that the cleared top byte does not rest on the
      // reference alone.
      for (const uint32_t p : pixelsOf(fast.img)) ASSERT_EQ(p >> 24, 0u);
    }
  }
}

// The one pass against the glow and the blur as two passes, and with the fade in
// it against IMGFade after them; clearing is the fade by 0x00FFFFFF.
TEST(Imgfx, OnePassGlowBlurMatchesTheTwoPasses) {
  const std::pair<int32_t, int32_t> sizes[] = {{1, 1},   {2, 3},   {3, 1},   {4, 2},     {5, 5},    {7, 2},
                                               {8, 3},   {11, 4},  {12, 1},  {13, 3},    {17, 2},   {18, 3},
                                               {19, 2},  {33, 2},  {48, 2},  {64, 2},    {80, 3},   {96, 3},
                                               {112, 2}, {256, 256}, {2048, 2}, {2051, 2}};
  // Four rounds of 11 shifts against 5 fades: each shift returns with the fade index moved on by
  // one, so it meets four different fades, and both pictures twice.
  constexpr int32_t shifts[] = {3, 0, 1, 2, 4, 5, 6, 7, 8, 9, 31};
  // Besides a middling grey there are a fade to black, no fade at all, a colour with its top byte
  // set, which must play no part, and one with unequal channels near the turning points.
  constexpr uint32_t fades[] = {0x404040u, 0x00FFFFFFu, 0u, 0xFF030201u, 0x7F80FEu};
  for (const auto& [width, height] : sizes) {
    for (uint32_t seed = 1; seed <= 44; ++seed) {
      const int32_t shift = shifts[seed % 11];
      const uint32_t fade = fades[seed % 5];
      const auto& [picture, pixel] = fills[seed % 2];
      SCOPED_TRACE(testing::Message() << width << " x " << height << ", " << picture << ", seed " << seed
                                      << ", shift " << shift << ", fade " << fade);
      velk::srand(seed);
      Image source(width, height);
      Image between(width, height);
      Image twoPasses(width, height);
      Image onePass(width, height);
      fillRandom(source.img, pixel);
      fillRandom(onePass.img);
      const std::vector<uint32_t> before = pixelsOf(source.img);
      // The glow has to come first, since its limit of 255 and its lost remainders are part of
      // what the blur then reads. The blur also sees black beyond the edges of this intermediate
      // picture, not glow spilling over them.
      IMGFXGlow(source.img, between.img, shift);
      IMGFXBlur(between.img, twoPasses.img);
      IMGFXGlowBlur(source.img, onePass.img, shift);
      ASSERT_EQ(pixelsOf(onePass.img), pixelsOf(twoPasses.img));
      EXPECT_EQ(pixelsOf(source.img), before);

      Image fadedAfter(width, height);
      // The copy is taken before IMGFXGlowBlurFade runs, because that call fades the source
      // itself.
      IMGCopyPixels(source.img, fadedAfter.img);
      IMGFade(fadedAfter.img, fade);
      // The buffer still holds the right answer from the call above; without new random pixels, a
      // call that wrote nothing would pass.
      fillRandom(onePass.img);
      IMGFXGlowBlurFade(source.img, onePass.img, shift, fade);
      // The result is compared with the passes over the unfaded source: each pixel must serve its
      // neighbours' sums before it is faded.
      ASSERT_EQ(pixelsOf(onePass.img), pixelsOf(twoPasses.img));
      EXPECT_EQ(pixelsOf(source.img), pixelsOf(fadedAfter.img));
    }
  }
}

TEST(Imgfx, DestinationOfAnotherSizeKeepsOnlyItsOwnArea) {
  // Against the 9 x 4 source these are smaller both ways, larger both ways, narrower but taller,
  // and equal in width with one row more, down to a single pixel.
  const std::pair<int32_t, int32_t> sizes[] = {{5, 3}, {12, 6}, {4, 9}, {9, 5}, {1, 1}};
  for (const auto& [width, height] : sizes) {
    for (const int32_t shift : {-1, 3}) {
      SCOPED_TRACE(testing::Message() << "into " << width << " x " << height << ", shift " << shift);
      velk::srand(static_cast<uint32_t>(width * 100 + height));
      Image source(9, 4);
      Image fast(width, height);
      Image plain(width, height);
      fillRandom(source.img);
      fillRandom(fast.img);
      // Both destinations need the same starting pixels, since those outside the source's area are
      // kept and compared as well.
      IMGCopyPixels(fast.img, plain.img);
      filter(source.img, fast.img, shift);
      referenceFilter(source.img, plain.img, shift);
      EXPECT_EQ(pixelsOf(fast.img), pixelsOf(plain.img));
    }
  }
}

TEST(ImgfxMisuse, EveryRefusedCallReportsOnceAndChangesNothing) {
  using State = misuse::TwoImages;
  // The combined passes are stricter than the blur and the glow: they refuse a destination of
  // another size, and one image used as both source and destination. A negative shift is refused
  // in each form that takes one.
  const misuse::Row<State> rows[] = {
      {"IMGFXBlur(null, destination)", [](State& s) { IMGFXBlur(nullptr, s.destination.img); }},
      {"IMGFXBlur(source, null)", [](State& s) { IMGFXBlur(s.source.img, nullptr); }},
      {"IMGFXBlur(no pixels, destination)", [](State& s) {
         IMG empty{3, 2, nullptr};
         IMGFXBlur(&empty, s.destination.img);
       }},
      {"IMGFXBlur(source, no pixels)", [](State& s) {
         IMG empty{3, 2, nullptr};
         IMGFXBlur(s.source.img, &empty);
       }},
      {"IMGFXGlow(null, destination, 3)", [](State& s) { IMGFXGlow(nullptr, s.destination.img, 3); }},
      {"IMGFXGlow(source, null, 3)", [](State& s) { IMGFXGlow(s.source.img, nullptr, 3); }},
      {"IMGFXGlow(source, no pixels, 3)", [](State& s) {
         IMG empty{3, 2, nullptr};
         IMGFXGlow(s.source.img, &empty, 3);
       }},
      {"IMGFXGlow(source, destination, -1)",
       [](State& s) { IMGFXGlow(s.source.img, s.destination.img, -1); }},
      {"IMGFXGlowBlur(null, destination, 3)", [](State& s) { IMGFXGlowBlur(nullptr, s.destination.img, 3); }},
      {"IMGFXGlowBlur(source, null, 3)", [](State& s) { IMGFXGlowBlur(s.source.img, nullptr, 3); }},
      {"IMGFXGlowBlur(source, destination, -1)",
       [](State& s) { IMGFXGlowBlur(s.source.img, s.destination.img, -1); }},
      {"IMGFXGlowBlur(source, no pixels, 3)", [](State& s) {
         IMG empty{3, 2, nullptr};
         IMGFXGlowBlur(s.source.img, &empty, 3);
       }},
      {"IMGFXGlowBlur(destination, destination, 3)",
       [](State& s) { IMGFXGlowBlur(s.destination.img, s.destination.img, 3); }},
      {"IMGFXGlowBlur of another size", [](State& s) {
         Image other(5, 2);
         IMGFXGlowBlur(other.img, s.destination.img, 3);
       }},
      {"IMGFXGlowBlurFade(null, destination, 3, fade)",
       [](State& s) { IMGFXGlowBlurFade(nullptr, s.destination.img, 3, 0x404040u); }},
      {"IMGFXGlowBlurFade(source, source, 3, fade)",
       [](State& s) { IMGFXGlowBlurFade(s.source.img, s.source.img, 3, 0x404040u); }},
      {"IMGFXGlowBlurFade(source, destination, -1, fade)",
       [](State& s) { IMGFXGlowBlurFade(s.source.img, s.destination.img, -1, 0x404040u); }},
      {"IMGFXGlowBlurFade of another size", [](State& s) {
         Image other(5, 2);
         IMGFXGlowBlurFade(other.img, s.destination.img, 3, 0x404040u);
       }},
  };
  misuse::expectRefused("IMGFX error\n", rows);
}

}  // namespace
