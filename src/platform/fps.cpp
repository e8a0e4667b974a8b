// FPS: frame counting, pacing and the per-second figure. All state is 32-bit
// signed module state; sums and differences wrap, taken through uint32_t, so the
// microsecond clock wrapping every 71.6 minutes changes nothing.

#include "platform/fps.h"

#include <SDL.h>

#include "foundation/wrap.h"

namespace {

constexpr int32_t second = 1000000;  // microseconds
constexpr int32_t millisecond = 1000;

int32_t frameCount = 0;
int32_t targetRate = 0;
int32_t framePeriod = 0;
int32_t lastTime = 0;
int32_t elapsed = 0;
int32_t windowTime = 0;
int32_t windowFrames = 0;
int32_t figure = 0;
int32_t delayBudget = 0;

}  // namespace

uint32_t FPSNow() {
  return static_cast<uint32_t>(SDL_GetTicks()) * 1000u;
}

// Counts the frame and measures it; a window closes once its frames add up to a
// second, and the time beyond that second is dropped.
int32_t FPSTick() {
  frameCount = WRAPAdd(frameCount, 1);
  if (targetRate <= 0) targetRate = 1;
  framePeriod = second / targetRate;
  const auto now = static_cast<int32_t>(FPSNow());
  elapsed = WRAPSub(now, lastTime);
  lastTime = now;
  windowTime = WRAPAdd(windowTime, elapsed);
  if (windowTime >= second) {
    figure = windowFrames;
    windowFrames = 0;
    windowTime = 0;
  }
  windowFrames = WRAPAdd(windowFrames, 1);
  return figure;
}

// Carries the budget by the last frame's distance from the period and sleeps its
// whole milliseconds. The sleep shows up in the next elapsed time, so the budget
// settles at the period less the frame's work.
void FPSWait() {
  if (elapsed > framePeriod) {
    delayBudget = WRAPSub(delayBudget, WRAPSub(elapsed, framePeriod));
    if (delayBudget <= 0) delayBudget = 0;
  } else {
    delayBudget = WRAPAdd(delayBudget, WRAPSub(framePeriod, elapsed));
  }
  if (delayBudget > 0) SDL_Delay(static_cast<uint32_t>(delayBudget / millisecond));
}

int32_t FPSFrameCount() {
  return frameCount;
}

int32_t FPSFigure() {
  return figure;
}

int32_t FPSTargetRate() {
  return targetRate;
}

// Sets the wanted rate; the next tick derives the period from it.
void FPSSetTargetRate(int32_t rate) {
  targetRate = rate;
}

int32_t FPSDelayBudget() {
  return delayBudget;
}

void FPSReset() {
  frameCount = 0;
  targetRate = 0;
  framePeriod = 0;
  lastTime = 0;
  elapsed = 0;
  windowTime = 0;
  windowFrames = 0;
  figure = 0;
  delayBudget = 0;
}
