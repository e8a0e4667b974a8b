// What the benchmark files share: the frame's size, busy pictures, frame-sized
// images, page-aligned buffers of their own, and the show started, stopped and
// set up for a frame figure on the headless back end.
#pragma once

#include <cstddef>
#include <cstdint>

#include <benchmark/benchmark.h>

struct IMG;

namespace bench {

constexpr int32_t side = 256;
constexpr size_t framePixels = static_cast<size_t>(side) * side;
constexpr size_t frameBytes = framePixels * sizeof(uint32_t);
// The frames every repetition of a scene or frame figure measures. The show
// starts afresh for each repetition, so every repetition of every run measures
// the same frames of it.
constexpr benchmark::IterationCount frames = 64;

// Fills count pixels with a picture whose every channel is busy, from a generator
// of its own so that the show's generator is left alone.
void fillPicture(uint32_t* pixels, size_t count, uint32_t seed);
// A black image of the frame's size.
IMG* newImage();

// Two frame-sized images, the source holding a busy picture, made at the first call.
struct Images {
  IMG* source;
  IMG* destination;
};
Images& images();

// A buffer of bytes on a page boundary, made once at program start-up, as the
// images' buffers are made; the floor copies between two of them.
uint8_t* startUpBuffer(int which);

// Starts the show's shared objects as the capture tool does, after freeing those
// of an earlier start, with the generator at the show's seed.
void startDemo();
// Frees every object DemoInit made and closes the back end's devices.
void releaseDemo();
// The objects scene as its frame loop finds it some frames into a run from the seed.
void startObjects();
// The frame tail without pacing and without the key poll.
void frameTail(bool flashTitle);
// Glow and blur on when range(0) is 1, the fade on with the given colour.
void setEffects(const benchmark::State& state, uint32_t fadeColor);
// Glow and blur off again for the figures that follow.
void clearEffects();

}  // namespace bench
