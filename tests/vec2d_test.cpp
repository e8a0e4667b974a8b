// 2D vectors: fixed-point rotation with its rounding, argument directions of the
// arithmetic, 32-bit wrapping and the always-on error report.

#include <gtest/gtest.h>

#include "misuse.h"

#include <climits>
#include <string>

#include "vector/vec2d.h"

namespace {

// Exercises the vector module on plain local values, with one vector made and released through the
// module itself. Each arithmetic test runs its calls in sequence on the same variables, so later
// expectations build on earlier results and reordering the calls breaks them. The misuse table
// pairs each bad call with a label and hands all of them to one shared checker. The constant is
// neither the white default nor zero, so a lost or overwritten colour shows.
constexpr uint32_t red = 0xFF0000;

TEST(Vec2d, NewIsWhiteOrigin) {
  VEC2D* v = VEC2DNew();
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->x, 0);
  EXPECT_EQ(v->y, 0);
  EXPECT_EQ(v->color, 0xFFFFFFu);
  // Takes the pointer's address so that it can clear the caller's variable as well.
  VEC2DFree(&v);
  EXPECT_EQ(v, nullptr);
}

// Positive and negative coordinates round differently (the shift floors), full
// turns are rotated like any other angle, and only angle 0 itself is exact.
TEST(Vec2d, RotateRoundsTowardsMinusInfinity) {
  struct Case {
    int32_t x, y, angle, ex, ey;
  };
  // The table's peak is 32766, not 32768, so a quarter turn of 16 gives 16 * 32766 = 524256, and
  // shifting right by 15 yields 15; the negated product yields -16.
  constexpr Case cases[] = {
      {16, 0, 0, 16, 0},      {16, 0, 256, 0, 15},    {16, 0, 512, -16, 0},
      {-16, 0, 256, 0, -16},  {-16, 0, 512, 15, 0},   {16, 0, -256, 0, -16},
      {16, 0, 768, 0, -16},   {16, 0, 1024, 15, 0},   {-16, 0, 1024, -16, 0},
      {0, 16, 256, -16, 0},   {10, 20, 128, -8, 21},  {10, 20, 128 + 2048, -8, 21},
      // 32766 * (2^31 - 1) wraps to -32766, which shifts to -1.
      {INT32_MAX, 0, 256, 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "(" << c.x << ", " << c.y << ") by " << c.angle);
    VEC2D v{c.x, c.y, red};
    VEC2DRotate(&v, c.angle);
    EXPECT_EQ(v.x, c.ex);
    EXPECT_EQ(v.y, c.ey);
    EXPECT_EQ(v.color, red);
  }
}

TEST(Vec2d, ArithmeticChangesTheDocumentedArgument) {
  VEC2D a{1, 2, red};
  VEC2D b{10, 20, 0};
  // The second argument receives the sum, whereas VEC2DSub below changes its first: 1 - 11 = -10.
  VEC2DAdd(&a, &b);
  EXPECT_EQ(b.x, 11);
  EXPECT_EQ(b.y, 22);
  EXPECT_EQ(b.color, 0u);
  EXPECT_EQ(a.x, 1);
  EXPECT_EQ(a.y, 2);

  VEC2DSub(&a, &b);
  EXPECT_EQ(a.x, -10);
  EXPECT_EQ(a.y, -20);
  EXPECT_EQ(a.color, red);
  EXPECT_EQ(b.x, 11);

  VEC2D f{2, 3, 0};
  VEC2D v{5, 5, red};
  VEC2DMul(&v, &f);
  EXPECT_EQ(v.x, 10);
  EXPECT_EQ(v.y, 15);
  // Factors are plain integers, not fixed point, so multiplying by 1 must change nothing.
  VEC2D one{1, 1, 0};
  VEC2DMul(&v, &one);
  EXPECT_EQ(v.x, 10);
  EXPECT_EQ(v.y, 15);
  EXPECT_EQ(v.color, red);

  VEC2D copy{};
  VEC2DCopy(&v, &copy);
  EXPECT_EQ(copy.x, 10);
  EXPECT_EQ(copy.y, 15);
  EXPECT_EQ(copy.color, red);
}

TEST(Vec2d, ArithmeticWrapsIn32Bits) {
  VEC2D one{1, -1, 0};
  VEC2D v{INT32_MAX, INT32_MIN, 0};
  VEC2DAdd(&one, &v);
  EXPECT_EQ(v.x, INT32_MIN);
  EXPECT_EQ(v.y, INT32_MAX);
  // Starts from the wrapped values and must wrap back to the originals.
  VEC2DSub(&v, &one);
  EXPECT_EQ(v.x, INT32_MAX);
  EXPECT_EQ(v.y, INT32_MIN);

  // 2^16 * 2^16 = 2^32 keeps no low bits; 0x10001 * 2^16 leaves 0x10000.
  VEC2D big{0x10000, 0x10001, 0};
  VEC2D f{0x10000, 0x10000, 0};
  VEC2DMul(&big, &f);
  EXPECT_EQ(big.x, 0);
  EXPECT_EQ(big.y, 0x10000);

  VEC2D sq{0x8000, 0x8000, 0};  // 2^30 + 2^30 = 2^31 wraps to INT32_MIN
  EXPECT_EQ(VEC2DLength2(&sq), INT32_MIN);
}

TEST(Vec2d, Length2) {
  VEC2D v{3, -4, 0};
  EXPECT_EQ(VEC2DLength2(&v), 25);
}

// The error switch of this module is on in the show's own build too.
TEST(Vec2dMisuse, EveryRefusedCallReportsOnceAndChangesNothing) {
  struct State {
    VEC2D v{7, 8, red};
    std::string snapshot() const { return misuse::bytesOf(v); }
  };
  // The -1 from VEC2DLength2 cannot be a real result, even a wrapped one: two squares never sum to
  // 3 modulo 4.
  const misuse::Row<State> rows[] = {
      {"VEC2DAdd(null, target)", [](State& s) { VEC2DAdd(nullptr, &s.v); }},
      {"VEC2DAdd(offset, null)", [](State& s) { VEC2DAdd(&s.v, nullptr); }},
      {"VEC2DSub(target, null)", [](State& s) { VEC2DSub(&s.v, nullptr); }},
      {"VEC2DMul(target, null)", [](State& s) { VEC2DMul(&s.v, nullptr); }},
      {"VEC2DCopy(source, null)", [](State& s) { VEC2DCopy(&s.v, nullptr); }},
      {"VEC2DCopy(null, destination)", [](State& s) { VEC2DCopy(nullptr, &s.v); }},
      {"VEC2DRotate(null, 5)", [](State&) { VEC2DRotate(nullptr, 5); }},
      {"VEC2DLength2(null)", [](State&) { EXPECT_EQ(VEC2DLength2(nullptr), -1); }},
      {"VEC2DFree(null)", [](State&) { VEC2DFree(nullptr); }},
      {"VEC2DFree(&null)", [](State&) { VEC2D* none = nullptr; VEC2DFree(&none); }},
  };
  misuse::expectRefused("VEC2D error\n", rows);
}

}  // namespace
