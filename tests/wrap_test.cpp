// The shared arithmetic: the remainder that wraps a position into its range, and
// the 16.16 fixed-point conversions.

#include <gtest/gtest.h>

#include <climits>

#include "foundation/fixed.h"
#include "foundation/wrap.h"

namespace {

TEST(Wrap, ModLiftsNegativeRemaindersIntoTheRange) {
  struct Case {
    int64_t x;
    int32_t n;
    int32_t mod;
  };
  constexpr Case cases[] = {
      {7, 5, 2},     {-7, 5, 3},         {-5, 5, 0},        {0, 1, 0},
      {-1, 1024, 1023},                  {INT32_MIN, 1024, 0},
      {INT32_MIN, 7, 5},                 {INT32_MAX, 7, 1},
      {int64_t{INT32_MAX} + 256, 256, 255},  // a sum beyond 32 bits keeps its value
      {INT32_MIN, -1, 0},                // no overflow for a size of -1
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << " mod " << c.n);
    EXPECT_EQ(WRAPMod(c.x, c.n), c.mod);
  }
}

TEST(Fixed, WholeNumbersWrapAndTheWholePartRoundsDown) {
  EXPECT_EQ(FIXEDFrom(1), FIXEDOne);
  EXPECT_EQ(FIXEDFrom(-3), -3 * FIXEDOne);
  EXPECT_EQ(FIXEDFrom(0x8000), INT32_MIN);  // wraps as the show's integers do
  EXPECT_EQ(FIXEDFrom(0x10001), FIXEDOne);
  EXPECT_EQ(FIXEDWhole(FIXEDFrom(-3) + 1), -3);
  EXPECT_EQ(FIXEDWhole(-1), -1);  // towards minus infinity
  EXPECT_EQ(FIXEDWhole(FIXEDOne - 1), 0);
}

}  // namespace
