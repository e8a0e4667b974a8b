// The shared fixtures of the benchmark files.

#include "bench_fixtures.h"

#include <cstdlib>
#include <cstring>

#include <malloc.h>

#include "foundation/random.h"
#include "headless/headless.h"
#include "imaging/img.h"
#include "platform/fps.h"
#include "show/demo.h"
#include "show/frame.h"
#include "show/scenes.h"

namespace bench {
namespace {

constexpr int warmFrames = 100;  // frames run before an objects figure is taken
constexpr size_t page = 4096;
// Room for a frame and a shift of up to one page within the buffer.
constexpr size_t bufferBytes = frameBytes + page;

// More than the figures ever hold at once: the show's objects, the heap figure's
// large block, the images.
constexpr size_t heapBytes = size_t{64} << 20;

// The C library keeps every block it frees in the process (none gets a mapping of
// its own, the heap is never given back), and the heap's pages are touched once
// here. A figure that frees and re-creates the show's objects, the start-up above
// all, then writes pages the process already has, wherever the figures before it
// left the heap, instead of timing the kernel's page faults in some repetitions
// and not in others.
bool keepHeap() {
  if (mallopt(M_MMAP_MAX, 0) != 1 || mallopt(M_TRIM_THRESHOLD, -1) != 1) return false;
  void* heap = std::malloc(heapBytes);
  if (heap == nullptr) return false;
  // Not zeros: the compiler would make the pair a calloc, which leaves fresh pages untouched.
  std::memset(heap, 1, heapBytes);
  benchmark::DoNotOptimize(heap);
  benchmark::ClobberMemory();
  std::free(heap);
  return true;
}
[[maybe_unused]] const bool heapKept = keepHeap();

// Made during static initialisation, before any benchmark runs or frees anything.
uint8_t* const startUpBuffers[2] = {
    static_cast<uint8_t*>(std::aligned_alloc(page, bufferBytes)),
    static_cast<uint8_t*>(std::aligned_alloc(page, bufferBytes)),
};

// Shows the black frame once through each effect, so that the frame, both work
// images and the display's surface are in the caches before a figure's first
// timed frame, as they are in the show; black stays black and no random draw or
// music step happens.
void warmImages() {
  const auto glow = demo.glow;
  const auto blur = demo.blur;
  for (int effects = 0; effects < 3; ++effects) {  // none, glow alone, both
    demo.glow = effects >= 1 ? 1 : 0;
    demo.blur = effects == 2 ? 1 : 0;
    DemoPresent();
  }
  demo.glow = glow;
  demo.blur = blur;
}

}  // namespace

void fillPicture(uint32_t* pixels, size_t count, uint32_t seed) {
  uint32_t s = seed;
  for (size_t i = 0; i < count; ++i) {
    s = s * 1664525u + 1013904223u;
    pixels[i] = s >> 8;
  }
}

IMG* newImage() {
  IMG* image = IMGNew();
  IMGResize(image, side, side);
  return image;
}

Images& images() {
  static Images made = [] {
    Images im{newImage(), newImage()};
    fillPicture(im.source->pixels, framePixels, 1);
    return im;
  }();
  return made;
}

uint8_t* startUpBuffer(int which) {
  uint8_t* buffer = startUpBuffers[which];
  if (buffer == nullptr) std::abort();
  return buffer;
}

void startDemo() {
  static bool started = false;
  if (started) releaseDemo();
  HEADLESSReset();
  SDL_Init(SDL_INIT_NOPARACHUTE);
  DemoInit();
  warmImages();
  velk::srand(DemoSeed);
  started = true;
}

void releaseDemo() {
  DemoFree();
  FPSReset();
  HEADLESSReset();
}

// Every repetition measures the same frames: the run starts from the seed.
void startObjects() {
  startDemo();
  velk::srand(DemoSeed);
  SceneObjectsSetup();
  for (int i = 0; i < warmFrames; ++i) {
    SceneObjectsMove();
    SceneObjectsCollide();
  }
}

void frameTail(bool flashTitle) {
  if (flashTitle) DemoTitleFlash();
  else DemoTitle();
  DemoPresent();
  DemoFeedMusic();
}

void setEffects(const benchmark::State& state, uint32_t fadeColor) {
  const bool effects = state.range(0) != 0;
  demo.glow = effects ? 1 : 0;
  demo.blur = effects ? 1 : 0;
  demo.fade = 1;
  demo.fadeColor = fadeColor;
}

void clearEffects() {
  demo.glow = 0;
  demo.blur = 0;
}

}  // namespace bench
