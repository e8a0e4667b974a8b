// The sine table: its anchor values, its mirror symmetries and its agreement with
// the rounding rule it was generated from.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "foundation/sine.h"

namespace {

TEST(Sine, AnchorValues) {
  struct Case {
    int32_t index;
    int16_t value;
  };
  constexpr Case cases[] = {
      {0, 0},         {511, 0},       {512, 0},       {1023, 0},
      {255, 32766},   {256, 32766},   {767, -32766},  {768, -32766},
      {1, 201},       {2, 402},       {64, 12539},    {128, 23170},
      {129, 23312},   {183, 29535},   {254, 32765},   {257, 32765},
      {510, 201},     {513, -201},    {-1 & SINEMask, 0}, {-256 & SINEMask, -32766},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    EXPECT_EQ(SINETable[c.index], c.value);
  }
}

TEST(Sine, HalvesMirrorAndNegate) {
  for (int32_t i = 0; i < SINECount; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(SINETable[(i + 512) & SINEMask], -SINETable[i]);
    if (i < 512) {
      EXPECT_EQ(SINETable[i], SINETable[511 - i]);
      EXPECT_GE(SINETable[i], 0);
    }
    EXPECT_LE(SINETable[i], 32766);
    EXPECT_GE(SINETable[i], -32766);
  }
}

// The first quarter is round(32767 sin(pi i / 512)); two entries sit just below a
// half in exact arithmetic and were rounded up by the single-precision generator.
TEST(Sine, FirstQuarterFollowsTheRoundingRule) {
  for (int32_t i = 0; i < 256; ++i) {
    SCOPED_TRACE(i);
    const double exact = 32767.0 * std::sin(std::numbers::pi * i / 512.0);
    auto expected = static_cast<int32_t>(std::floor(exact + 0.5));
    if (i == 129 || i == 183) ++expected;
    EXPECT_EQ(SINETable[i], expected);
  }
}

// Any angle reads the table at its low ten bits; the cosine is a quarter turn on.
TEST(Sine, SineAndCosineOfAnyAngle) {
  struct Case {
    int32_t angle;
    int32_t sine;
    int32_t cosine;
  };
  const Case cases[] = {
      {0, 0, 32766},          {256, 32766, 0},       {512, 0, -32766},
      {768, -32766, 0},       {1024 + 64, 12539, SINETable[320]},
      {-1, SINETable[1023], SINETable[255]},         {-256, -32766, 0},
      {INT32_MIN, 0, 32766},  {INT32_MAX, SINETable[1023], SINETable[255]},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.angle);
    EXPECT_EQ(SINESin(c.angle), c.sine);
    EXPECT_EQ(SINECos(c.angle), c.cosine);
  }
}

}  // namespace
