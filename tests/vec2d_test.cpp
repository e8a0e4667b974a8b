// 2D vectors: fixed-point rotation with its rounding, argument directions of the
// arithmetic, 32-bit wrapping and the always-on error report.

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "vector/vec2d.h"

namespace {

constexpr uint32_t red = 0xFF0000;

TEST(Vec2d, NewIsWhiteOrigin) {
  VEC2D* v = VEC2DNew();
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->x, 0);
  EXPECT_EQ(v->y, 0);
  EXPECT_EQ(v->color, 0xFFFFFFu);
  VEC2DFree(&v);
  EXPECT_EQ(v, nullptr);
}

// Positive and negative coordinates round differently (the shift floors), full
// turns are rotated like any other angle, and only angle 0 itself is exact.
TEST(Vec2d, RotateRoundsTowardsMinusInfinity) {
  struct Case {
    int32_t x, y, angle, ex, ey;
  };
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
  VEC2DSub(&v, &one);
  EXPECT_EQ(v.x, INT32_MAX);
  EXPECT_EQ(v.y, INT32_MIN);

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

// The error switch of this module is on, so every misuse prints one line and
// changes nothing.
TEST(Vec2d, MisuseReportsAndChangesNothing) {
  VEC2D v{7, 8, red};
  VEC2D* none = nullptr;
  struct Case {
    const char* name;
    void (*call)(VEC2D*, VEC2D**);
  };
  const Case cases[] = {
      {"Add null offset", [](VEC2D* t, VEC2D**) { VEC2DAdd(nullptr, t); }},
      {"Add null target", [](VEC2D* t, VEC2D**) { VEC2DAdd(t, nullptr); }},
      {"Sub null other", [](VEC2D* t, VEC2D**) { VEC2DSub(t, nullptr); }},
      {"Mul null factors", [](VEC2D* t, VEC2D**) { VEC2DMul(t, nullptr); }},
      {"Copy null destination", [](VEC2D* t, VEC2D**) { VEC2DCopy(t, nullptr); }},
      {"Copy null source", [](VEC2D* t, VEC2D**) { VEC2DCopy(nullptr, t); }},
      {"Rotate null", [](VEC2D*, VEC2D**) { VEC2DRotate(nullptr, 5); }},
      {"Length2 null", [](VEC2D*, VEC2D**) { EXPECT_EQ(VEC2DLength2(nullptr), -1); }},
      {"Free null address", [](VEC2D*, VEC2D**) { VEC2DFree(nullptr); }},
      {"Free null pointer", [](VEC2D*, VEC2D** p) { VEC2DFree(p); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::internal::CaptureStdout();
    c.call(&v, &none);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "VEC2D error\n");
    EXPECT_EQ(v.x, 7);
    EXPECT_EQ(v.y, 8);
    EXPECT_EQ(v.color, red);
  }
}

}  // namespace
