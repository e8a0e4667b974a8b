// Frame-rate counter on the virtual clock: the per-second figure of steady frames,
// the sleeps that pace a frame's work to the target, the carried remainder, a
// change of target, a frame longer than a second, and the clock wrapping.

#include "platform/fps.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdint>
#include <vector>

#include "headless/headless.h"

namespace {

// What one frame did: the figure its tick returned and how long its wait slept.
struct Frame {
  int32_t figure;
  uint32_t slept;
};

class Fps : public ::testing::Test {
 protected:
  // The first tick measures from time 0; starting two seconds in makes it close
  // the first window and empty the budget, as at the start of the show.
  void SetUp() override {
    HEADLESSReset();
    FPSReset();
    FPSSetTargetRate(25);
    SDL_Delay(2000);
  }

  // One frame: work, then the tick and the wait of the frame tail.
  static Frame frame(uint32_t workMs) {
    SDL_Delay(workMs);
    const int32_t figure = FPSTick();
    const uint32_t before = HEADLESSTicks();
    FPSWait();
    return Frame{figure, HEADLESSTicks() - before};
  }

  static std::vector<Frame> frames(int count, uint32_t workMs) {
    std::vector<Frame> out;
    for (int i = 0; i < count; ++i) out.push_back(frame(workMs));
    return out;
  }
};

TEST_F(Fps, SteadyFortyMillisecondFramesCountTwentyFivePerWindow) {
  const std::vector<Frame> run = frames(200, 40);
  for (size_t i = 0; i < run.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "tick " << i + 1);
    // Tick 1 closes the window that began at time 0; the next closes at tick 26.
    EXPECT_EQ(run[i].figure, i < 25 ? 0 : 25);
    EXPECT_EQ(run[i].slept, 0u);
  }
  EXPECT_EQ(FPSFrameCount(), 200);
  EXPECT_EQ(FPSFigure(), 25);
  EXPECT_EQ(FPSDelayBudget(), 0);
}

TEST_F(Fps, TenMillisecondsOfWorkSleepThirty) {
  const std::vector<Frame> run = frames(100, 10);
  EXPECT_EQ(run[0].slept, 0u);  // the first tick saw two seconds
  for (size_t i = 1; i < run.size(); ++i) ASSERT_EQ(run[i].slept, 30u) << "frame " << i + 1;
  EXPECT_EQ(FPSDelayBudget(), 30000);
  EXPECT_EQ(FPSFigure(), 25);
}

TEST_F(Fps, SubMillisecondRemainderIsCarried) {
  FPSSetTargetRate(30);  // a period of 33333 microseconds
  frames(10, 10);
  const uint32_t start = HEADLESSTicks();
  const std::vector<Frame> run = frames(300, 10);
  const uint32_t total = HEADLESSTicks() - start;
  EXPECT_GE(total, 9998u);
  EXPECT_LE(total, 10001u);
  int longer = 0;
  for (const Frame& f : run) {
    ASSERT_TRUE(f.slept == 23u || f.slept == 24u) << f.slept;
    longer += f.slept == 24u ? 1 : 0;
  }
  EXPECT_GT(longer, 90);
  EXPECT_LT(longer, 110);
}

TEST_F(Fps, NewTargetTakesEffectAtTheNextTick) {
  frames(50, 10);
  SDL_Delay(10);
  FPSTick();
  FPSSetTargetRate(50);
  EXPECT_EQ(FPSTargetRate(), 50);
  const uint32_t before = HEADLESSTicks();
  FPSWait();
  EXPECT_EQ(HEADLESSTicks() - before, 30u);  // this frame keeps the period of its tick
  const std::vector<Frame> run = frames(100, 10);
  for (const Frame& f : run) ASSERT_EQ(f.slept, 10u);
  EXPECT_EQ(FPSDelayBudget(), 10000);
  EXPECT_EQ(run.back().figure, 50);
}

TEST_F(Fps, TargetOfZeroOrLessCountsAsOne) {
  for (const int32_t rate : {0, -7}) {
    SCOPED_TRACE(rate);
    SetUp();
    FPSSetTargetRate(rate);
    frame(10);
    EXPECT_EQ(FPSTargetRate(), 1);
    EXPECT_EQ(frame(10).slept, 990u);  // a period of one second
  }
}

TEST_F(Fps, FrameOfTwoSecondsClosesTheWindowAndEmptiesTheBudget) {
  frames(10, 10);  // tick 1 opens a window, ticks 2 to 10 add to it
  ASSERT_EQ(FPSDelayBudget(), 30000);
  const Frame slow = frame(2000);
  EXPECT_EQ(slow.figure, 10);
  EXPECT_EQ(FPSDelayBudget(), 0);
  EXPECT_EQ(slow.slept, 0u);
  EXPECT_EQ(frame(10).slept, 30u);
  EXPECT_EQ(FPSFrameCount(), 12);
}

TEST_F(Fps, ClockWrappingPastTwoToTheThirtyTwoMicrosecondsChangesNothing) {
  // The first tick measures from 0, so the run reaches the wrap at about 71.6
  // virtual minutes by steady frames rather than by one jump.
  constexpr uint32_t wrapMs = 4294967;  // 2^32 microseconds is 4294967.296 ms
  frames(60, 10);
  int crossed = 0;
  while (HEADLESSTicks() < wrapMs + 2000) {
    const bool before = FPSNow() > 0xFFF00000u;
    const Frame f = frame(10);
    crossed += before && FPSNow() < 0x00100000u ? 1 : 0;
    ASSERT_EQ(f.slept, 30u) << "at " << HEADLESSTicks() << " ms";
    ASSERT_EQ(f.figure, 25) << "at " << HEADLESSTicks() << " ms";
  }
  EXPECT_EQ(crossed, 1);
  EXPECT_EQ(FPSDelayBudget(), 30000);
}

}  // namespace
