// Line stars: scattering from the shared generator, movement with the wrap at the
// streak margins, and the streaks drawn back along two frames of movement.

#include "effects/lstars.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "imaging/img.h"
#include "foundation/random.h"
#include "fixtures.h"
#include "misuse.h"

namespace {

// These tests run a star field whose coordinates and speeds are 16.16 fixed point, so this
// constant is one whole pixel and the low 16 bits are the fraction. Star i keeps x at stars[2i]
// and y at stars[2i + 1]. The tests set the field's members directly, call an operation and
// compare the array or the picture with values found another way: a replayed random sequence,
// IMGLine, or positions worked out by hand. Drawing and moving are linked, because a draw stores
// the image size that later moves wrap against.
constexpr int32_t pixel = 0x10000;

// The (x, y) pixel positions of all stars.
std::vector<std::pair<int32_t, int32_t>> starPixels(const LSTARS* field) {
  std::vector<std::pair<int32_t, int32_t>> pixels;
  // The shift rounds towards minus infinity, so a star at -0.5 belongs to pixel -1; a division
  // would put it in pixel 0.
  for (int32_t i = 0; i < field->count; ++i)
    pixels.emplace_back(field->stars[2 * i] >> 16, field->stars[2 * i + 1] >> 16);
  return pixels;
}

TEST(Lstars, NewFieldIsSixteenWhiteStarsAtWholePixelsInside) {
  LSTARS* field = LSTARSNew();
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->width, 256);
  EXPECT_EQ(field->height, 256);
  EXPECT_EQ(field->speedX, 0);
  EXPECT_EQ(field->speedY, pixel);
  EXPECT_EQ(field->color, 0xFFFFFFu);
  ASSERT_EQ(field->count, 16);
  // Sixteen stars hold 32 values, x and y alike; both sides are 256, so one bound serves for both.
  for (int32_t i = 0; i < 32; ++i) {
    EXPECT_EQ(field->stars[i] & 0xFFFF, 0) << "value " << i;
    EXPECT_GE(field->stars[i], 0);
    EXPECT_LT(field->stars[i], 256 * pixel);
  }
  LSTARSFree(&field);
  EXPECT_EQ(field, nullptr);
}

TEST(Lstars, ScatterDrawsLastStarFirstAndXBeforeY) {
  LSTARS* field = LSTARSNew();
  LSTARSSetCount(field, 5);
  field->width = 100;  // unequal sides show a swapped x and y
  field->height = 7;
  // Seeded only after the count is set, so that a draw made while resizing could not shift the
  // sequence compared below.
  velk::srand(4242);
  LSTARSScatter(field);
  velk::srand(4242);
  // Each draw advances the generator, so the replay must ask in the same order: star 4 takes the
  // first two numbers and star 0 the last two.
  for (int32_t i = 4; i >= 0; --i) {
    int32_t x = velk::rand() % 100;
    int32_t y = velk::rand() % 7;
    EXPECT_EQ(field->stars[2 * i], x * pixel) << "star " << i;
    EXPECT_EQ(field->stars[2 * i + 1], y * pixel) << "star " << i;
  }
  LSTARSFree(&field);
}

TEST(Lstars, NewStarsAreDrawnAsThreePixelWhiteStreaksUpwards) {
  LSTARS* field = LSTARSNew();
  fixtures::Image image(256, 256);
  LSTARSDraw(field, image.img);
  std::vector<uint32_t> expected(256 * 256, 0);
  // The default speed is one row down per frame, so two frames back from row y is row y - 2. A
  // star in row 1 shows only rows 0 and 1, as row -1 is outside the image.
  for (auto [x, y] : starPixels(field))
    for (int32_t row = y - 2; row <= y; ++row)
      if (row >= 0) expected[x + row * 256] = 0xFFFFFF;
  EXPECT_EQ(fixtures::pixelsOf(image.img), expected);
  LSTARSFree(&field);
}

TEST(Lstars, StreakFollowsASlantedSpeedBackTwoFrames) {
  LSTARS* field = LSTARSNew();
  LSTARSSetCount(field, 1);
  field->speedX = 2 * pixel;
  // One and a half rows per frame makes three rows over two frames, but only if the speed is
  // doubled before the fraction is dropped; the other order would give two.
  field->speedY = pixel + pixel / 2;
  field->color = 0x00FF00;
  field->stars[0] = 10 * pixel;
  field->stars[1] = 20 * pixel;
  fixtures::Image image(32, 32);
  LSTARSDraw(field, image.img);
  // From (10, 20) back to (6, 17): four steps along x.
  const fixtures::Pixels streak = fixtures::picture({"#....",
                                                     ".##..",
                                                     "...#.",
                                                     "....#"}, 6, 17);
  // The lit pixels give the shape alone, so the colour is checked separately below.
  EXPECT_EQ(fixtures::lit(image.img), streak);
  for (auto [x, y] : streak) EXPECT_EQ(IMGGetPixel(image.img, x, y), 0x00FF00u) << x << "," << y;
  LSTARSFree(&field);
}

// The streaks drawn straight (vertical ones as column runs) against IMGLine from
// the same ends, over fields with random speeds, upright and slanted, and stars
// on, beyond and across every edge of images of a few sizes.
TEST(Lstars, StreaksArePixelForPixelTheLinesFromTheSameEnds) {
  // A local generator with a fixed start gives the same fields on every run, whatever the shared
  // generator has been used for. The low bits of such a sequence repeat quickly, hence the shift
  // by 8.
  uint32_t s = 7;
  auto next = [&s](int32_t range) {
    s = s * 1664525u + 1013904223u;
    return static_cast<int32_t>((s >> 8) % static_cast<uint32_t>(range));
  };
  for (auto [w, h] : {std::pair{256, 256}, std::pair{37, 19}, std::pair{1, 5}}) {
    for (int32_t trial = 0; trial < 40; ++trial) {
      LSTARS* field = LSTARSNew();
      LSTARSSetCount(field, 64);
      // Every fourth trial may slant, by -2 to 2 pixels in half steps; the others are upright.
      // Vertical speeds run from -8 to 8 whole pixels, or from -4 to 4 in half steps in every
      // third trial.
      field->speedX = trial % 4 == 0 ? (next(9) - 4) * pixel / 2 : 0;
      field->speedY = (next(17) - 8) * pixel / (trial % 3 == 0 ? 2 : 1);
      // The factor starts at 1 because a black streak could not be told from the empty image.
      field->color = 0x010203u * static_cast<uint32_t>(trial + 1);
      for (int32_t i = 0; i < 2 * field->count; i += 2) {
        // Columns run from -20 to w + 19, some with half a pixel added, so streaks start outside,
        // end outside or cross an edge.
        field->stars[i] = (next(w + 40) - 20) * pixel + next(2) * pixel / 2;
        field->stars[i + 1] = (next(h + 40) - 20) * pixel;
      }
      fixtures::Image drawn(w, h);
      fixtures::Image lines(w, h);
      LSTARSDraw(field, drawn.img);
      // The ends are read after the draw, so this also relies on drawing leaving the stars in
      // place. All lines share one colour, so overlaps look the same in any order.
      for (int32_t i = field->count - 1; i >= 0; --i) {
        const int32_t x = field->stars[2 * i];
        const int32_t y = field->stars[2 * i + 1];
        IMGLine(lines.img, x >> 16, y >> 16, (x - 2 * field->speedX) >> 16, (y - 2 * field->speedY) >> 16,
                field->color);
      }
      ASSERT_EQ(fixtures::pixelsOf(drawn.img), fixtures::pixelsOf(lines.img)) << w << "x" << h << " trial " << trial;
      LSTARSFree(&field);
    }
  }
}

TEST(Lstars, MoveWrapsOnceTheWholeStreakHasLeft) {
  struct Case {
    const char* what;
    int32_t speedX, speedY, x, y;
    int32_t movedX, movedY;
  };
  // In the rows that wrap, the margin m is twice the speed in pixels. A star reaching size + m
  // re-enters at 1 - m: at speed 3, m is 6, so row 262 becomes -5. One too far above the top
  // re-enters at size + m - 1: at speed 1, row 257. The last row overflows to a large negative
  // value and so counts as far above.
  constexpr Case cases[] = {
      {"head reaches row 262 at 3 px: re-enters at row -5, fraction dropped", 0, 3 * pixel,
       40 * pixel, 259 * pixel + 0x1234, 40 * pixel, -5 * pixel},
      {"head reaches row 261 at 3 px: still inside the margin", 0, 3 * pixel, 40 * pixel,
       258 * pixel + 0x8000, 40 * pixel, 261 * pixel + 0x8000},
      {"far above the top: re-enters just below the bottom margin", 0, pixel, 40 * pixel,
       -20 * pixel, 40 * pixel, 257 * pixel},
      {"column 260 at 2 px sideways: re-enters at column -3", 2 * pixel, 0, 258 * pixel,
       9 * pixel, -3 * pixel, 9 * pixel},
      {"half a pixel per frame has a one-pixel margin", pixel / 2, 0, 256 * pixel + 0x8000,
       9 * pixel, 0, 9 * pixel},
      {"no horizontal speed keeps x and its fraction", 0, pixel, 17 * pixel + 5, 3 * pixel,
       17 * pixel + 5, 4 * pixel},
      {"the addition wraps through the sign", 0, pixel, 0, 0x7FFF0000, 0, 257 * pixel},
  };
  LSTARS* field = LSTARSNew();
  LSTARSSetCount(field, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    field->speedX = c.speedX;
    field->speedY = c.speedY;
    field->stars[0] = c.x;
    field->stars[1] = c.y;
    LSTARSMove(field);
    EXPECT_EQ(field->stars[0], c.movedX);
    EXPECT_EQ(field->stars[1], c.movedY);
  }
  LSTARSFree(&field);
}

TEST(Lstars, DrawTakesTheImageSizeAsTheWrapBounds) {
  LSTARS* field = LSTARSNew();
  LSTARSSetCount(field, 2);
  fixtures::Image image(320, 200);
  LSTARSDraw(field, image.img);
  EXPECT_EQ(field->width, 320);
  EXPECT_EQ(field->height, 200);
  // The vertical speed is still the default of one pixel, so both axes now have a margin of 2 and
  // wrap to 1 - 2 = -1.
  field->speedX = pixel;
  field->stars[0] = 300 * pixel;  // beyond 256 but inside 320: not wrapped
  field->stars[1] = 201 * pixel;  // reaches 202 = 200 + margin: wrapped
  field->stars[2] = 321 * pixel;  // reaches 322: wrapped
  field->stars[3] = 100 * pixel;
  LSTARSMove(field);
  EXPECT_EQ(field->stars[0], 301 * pixel);
  EXPECT_EQ(field->stars[1], -pixel);
  EXPECT_EQ(field->stars[2], -pixel);
  EXPECT_EQ(field->stars[3], 101 * pixel);
  LSTARSFree(&field);
}

// A new field of 16 stars and a 16 x 16 image, for the refused calls to leave alone.
struct FieldState {
  LSTARS* field = LSTARSNew();
  fixtures::Image image{16, 16};
  ~FieldState() { LSTARSFree(&field); }
  // The star values are copied separately because the record's bytes alone would not show a change
  // in the array.
  auto snapshot() const {
    return std::make_tuple(misuse::bytesOf(*field),
                           std::vector<int32_t>(field->stars, field->stars + 2 * field->count),
                           fixtures::lit(image.img));
  }
};

TEST(LstarsMisuse, EveryRefusedCallReportsOnceAndChangesNothing) {
  using State = FieldState;
  const misuse::Row<State> rows[] = {
      {"LSTARSFree(null)", [](State&) { LSTARSFree(nullptr); }},
      {"LSTARSFree(&null)", [](State&) { LSTARS* none = nullptr; LSTARSFree(&none); }},
      {"LSTARSSetCount(null, 3)", [](State&) { LSTARSSetCount(nullptr, 3); }},
      {"LSTARSSetCount(field, 0)", [](State& s) { LSTARSSetCount(s.field, 0); }},
      {"LSTARSSetCount(field, -1)", [](State& s) { LSTARSSetCount(s.field, -1); }},
      {"LSTARSScatter(null)", [](State&) { LSTARSScatter(nullptr); }},
      {"LSTARSScatter(width 0)", [](State& s) {
         // Scattering takes a remainder by the width, which 0 does not allow. The width is put
         // back before the row ends, since the snapshot covers it.
         s.field->width = 0;
         LSTARSScatter(s.field);
         s.field->width = 256;
       }},
      {"LSTARSScatter(height 0)", [](State& s) {
         // The height is tested apart from the width, so a check of only one side would fail here.
         s.field->height = 0;
         LSTARSScatter(s.field);
         s.field->height = 256;
       }},
      {"LSTARSScatterOne(field, -1)", [](State& s) { LSTARSScatterOne(s.field, -1); }},
      {"LSTARSScatterOne(field, count)", [](State& s) { LSTARSScatterOne(s.field, 16); }},
      {"LSTARSMove(null)", [](State&) { LSTARSMove(nullptr); }},
      {"LSTARSDraw(field, null)", [](State& s) { LSTARSDraw(s.field, nullptr); }},
      {"LSTARSDraw(null, image)", [](State& s) { LSTARSDraw(nullptr, s.image.img); }},
  };
  misuse::expectRefused("LSTARS error\n", rows);
}

}  // namespace
