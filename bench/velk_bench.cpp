// Benchmarks of the show's hot paths on the headless back end. Every figure is
// read against the floor, a memcpy of one 256 x 256 frame, measured in the same
// run; scripts/bench.sh runs them with repetitions in random order and prints the
// medians as one table.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/cursorx.h"
#include "show/demo.h"
#include "platform/fps.h"
#include "show/frame.h"
#include "headless/headless.h"
#include "imaging/img.h"
#include "imaging/imgfx.h"
#include "vector/lfont.h"
#include "foundation/list.h"
#include "effects/lscroll.h"
#include "audio/music.h"
#include "vector/obj2d.h"
#include "foundation/random.h"
#include "effects/raster.h"
#include "audio/sample.h"
#include "show/scenes.h"
#include "platform/sdldpy.h"
#include "platform/sdlkbd.h"
#include "platform/sdlsnd.h"
#include "vector/seg2d.h"
#include "vector/vec2d.h"

namespace {

constexpr int32_t side = 256;
constexpr size_t framePixels = static_cast<size_t>(side) * side;
constexpr int callbackValues = 4096;
constexpr int warmFrames = 100;  // frames run before an objects figure is taken

// A picture with every channel busy, from a generator of its own so that the
// show's generator is left alone.
void fillPicture(IMG* image, uint32_t seed) {
  uint32_t s = seed;
  for (size_t i = 0; i < framePixels; ++i) {
    s = s * 1664525u + 1013904223u;
    image->pixels[i] = s >> 8;
  }
}

// A black image of the frame's size.
IMG* newImage() {
  IMG* image = IMGNew();
  IMGResize(image, side, side);
  return image;
}

// The frame-sized images of the image benchmarks, made once.
struct Images {
  IMG* source = newImage();
  IMG* destination = newImage();
  Images() { fillPicture(source, 1); }
};

// The images, made at the first call.
Images& images() {
  static Images made;
  return made;
}

// Starts the show's shared objects once, as the capture tool does.
void startDemo() {
  static bool started = false;
  if (started) return;
  HEADLESSReset();
  SDL_Init(SDL_INIT_NOPARACHUTE);
  DemoInit();
  started = true;
}

// Frees every object DemoInit made and closes the back end's devices, so that
// the next DemoInit starts from nothing.
void releaseDemo() {
  DemoFree();
  FPSReset();
  HEADLESSReset();
}

// The objects scene as its frame loop finds it after warmFrames frames of a run
// started from the seed, so that every repetition measures the same frames.
void startObjects() {
  startDemo();
  velk::srand(DemoSeed);
  SceneObjectsSetup();
  for (int i = 0; i < warmFrames; ++i) {
    SceneObjectsMove();
    SceneObjectsCollide();
  }
}

// The frame tail without pacing and without the key poll.
void frameTail(bool flashTitle) {
  if (flashTitle) DemoTitleFlash();
  else DemoTitle();
  DemoPresent();
  DemoFeedMusic();
}

// Sets the post-effect switches for a frame figure and the fade of the scene.
void setEffects(const benchmark::State& state, uint32_t fadeColor) {
  const bool effects = state.range(0) != 0;
  demo.glow = effects ? 1 : 0;
  demo.blur = effects ? 1 : 0;
  demo.fade = 1;
  demo.fadeColor = fadeColor;
}

// Turns glow and blur off again for the figures that follow.
void clearEffects() {
  demo.glow = 0;
  demo.blur = 0;
}

// The floor: one frame's pixels copied by memcpy between the buffers of two
// images of its own, so that it sees the same memory as the image figures.
void BM_Floor(benchmark::State& state) {
  static IMG* from = newImage();
  static IMG* to = newImage();
  fillPicture(from, 2);
  for (auto _ : state) {
    std::memcpy(to->pixels, from->pixels, framePixels * sizeof(uint32_t));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Floor);

// The fade of the objects scene over a whole frame.
void BM_IMGFade(benchmark::State& state) {
  Images& im = images();
  for (auto _ : state) {
    IMGFade(im.destination, 0x404040u);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_IMGFade);

// A whole frame copied into a work image.
void BM_IMGCopyPixels(benchmark::State& state) {
  Images& im = images();
  for (auto _ : state) {
    IMGCopyPixels(im.source, im.destination);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_IMGCopyPixels);

// A whole frame cleared.
void BM_IMGClear(benchmark::State& state) {
  Images& im = images();
  for (auto _ : state) {
    IMGClear(im.destination);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_IMGClear);

// The glow of the frame tail, shift 3, over a busy picture.
void BM_IMGFXGlow(benchmark::State& state) {
  Images& im = images();
  for (auto _ : state) {
    IMGFXGlow(im.source, im.destination, 3);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_IMGFXGlow);

// The blur of the frame tail over a busy picture.
void BM_IMGFXBlur(benchmark::State& state) {
  Images& im = images();
  for (auto _ : state) {
    IMGFXBlur(im.source, im.destination);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_IMGFXBlur);

// Every segment of the 128 drawn copies of an objects-scene frame, drawn once.
void BM_IMGLineObjectsFrame(benchmark::State& state) {
  startObjects();
  SceneObjectsMove();
  std::vector<SEG2D> segments;
  for (int32_t i = 0; i < 128; ++i) {
    const OBJ2D* copy = SceneObjectsCopy(i);
    if (copy == nullptr) continue;
    for (int32_t k = 0; k < copy->segments->count; ++k)
      segments.push_back(*static_cast<const SEG2D*>(LISTGet(copy->segments, k)));
  }
  IMG* image = images().destination;
  for (auto _ : state) {
    for (const SEG2D& s : segments)
      IMGLine(image, s.start->x, s.start->y, s.end->x, s.end->y, s.start->color);
    benchmark::ClobberMemory();
  }
  state.SetLabel(std::to_string(segments.size()) + " segments");
}
BENCHMARK(BM_IMGLineObjectsFrame);

// The objects scene's move: 128 objects moved, turned, copied and transformed.
void BM_SceneObjectsMove(benchmark::State& state) {
  startObjects();
  for (auto _ : state) SceneObjectsMove();
}
BENCHMARK(BM_SceneObjectsMove);

// The contact test of all 8128 pairs of one frame's copies.
void BM_SceneObjectsCollide(benchmark::State& state) {
  startObjects();
  SceneObjectsMove();
  for (auto _ : state) SceneObjectsCollide();
}
BENCHMARK(BM_SceneObjectsCollide);

// The 128 copies of one frame drawn as stored.
void BM_SceneObjectsDraw(benchmark::State& state) {
  startObjects();
  SceneObjectsMove();
  SceneObjectsCollide();
  for (auto _ : state) {
    SceneObjectsDraw();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_SceneObjectsDraw);

// The objects scene's own work of one frame: move, collide, draw.
void BM_SceneObjectsWork(benchmark::State& state) {
  startObjects();
  for (auto _ : state) {
    SceneObjectsMove();
    SceneObjectsCollide();
    SceneObjectsDraw();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_SceneObjectsWork);

// The showing of one frame: the display's conversion and blit through the back end.
void BM_SDLDPYShowIMG(benchmark::State& state) {
  startDemo();
  for (auto _ : state) SDLDPYShowIMG(demo.display, demo.frame);
}
BENCHMARK(BM_SDLDPYShowIMG);

// The frame tail alone, without and with glow and blur: title, effects, showing,
// fade, music.
void BM_FrameTail(benchmark::State& state) {
  startDemo();
  setEffects(state, 0x404040u);
  for (auto _ : state) frameTail(false);
  clearEffects();
}
BENCHMARK(BM_FrameTail)->Arg(0)->Arg(1);

// One words-scene frame: a new word every sixteenth frame, the title flash, the tail.
void BM_FrameWords(benchmark::State& state) {
  startDemo();
  velk::srand(DemoSeed);
  setEffects(state, 0x030201u);
  int32_t n = 0;
  for (auto _ : state) {
    if (n++ % 16 == 0) SceneWordsDraw();
    frameTail(true);
  }
  clearEffects();
}
BENCHMARK(BM_FrameWords)->Arg(0)->Arg(1);

// One objects-scene frame, without and with glow and blur: its own work and the tail.
void BM_FrameObjects(benchmark::State& state) {
  startObjects();
  setEffects(state, 0x404040u);
  for (auto _ : state) {
    SceneObjectsMove();
    SceneObjectsCollide();
    SceneObjectsDraw();
    frameTail(false);
  }
  clearEffects();
}
BENCHMARK(BM_FrameObjects)->Arg(0)->Arg(1);

// Sets the scrollers scene up with the given glyph scale: the first seed from the
// show's own on whose draws the set-up picks it.
void startScrollers(int32_t scale) {
  startDemo();
  for (uint32_t seed = DemoSeed;; ++seed) {
    velk::srand(seed);
    SceneScrollersSetup();
    if (demo.scrollers[1]->speed == 3 * scale) return;
  }
}

// One scrollers-scene frame at glyph scale range(0): the bars, the rows, the tail.
void BM_FrameScrollers(benchmark::State& state) {
  startScrollers(static_cast<int32_t>(state.range(0)));
  demo.glow = 0;
  demo.blur = 0;
  demo.fade = 1;
  for (auto _ : state) {
    SceneScrollersRaster();
    SceneScrollersDraw();
    frameTail(false);
  }
}
BENCHMARK(BM_FrameScrollers)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Arg(16);

// One stars-scene frame, without and with glow and blur: the fields, the shape, the tail.
void BM_FrameStars(benchmark::State& state) {
  startDemo();
  velk::srand(DemoSeed);
  SceneStarsSetup();
  setEffects(state, demo.fadeColor);
  for (auto _ : state) {
    SceneStarsDraw();
    SceneStarsShape();
    frameTail(false);
  }
  clearEffects();
}
BENCHMARK(BM_FrameStars)->Arg(0)->Arg(1);

// One curves-scene frame, drawn as lines (range 0) or as spokes (range 1).
void BM_FrameCurves(benchmark::State& state) {
  startDemo();
  velk::srand(DemoSeed);
  SceneCurvesSetup();
  demo.glow = 0;
  demo.blur = 0;
  demo.fade = 1;
  demo.radials = state.range(0) != 0 ? 1 : 0;
  for (auto _ : state) {
    SceneCurvesDraw();
    frameTail(false);
  }
  demo.radials = 0;
}
BENCHMARK(BM_FrameCurves)->Arg(0)->Arg(1);

// Start-up of every shared object on the headless back end, from nothing.
void BM_DemoInit(benchmark::State& state) {
  startDemo();
  for (auto _ : state) {
    state.PauseTiming();
    releaseDemo();
    SDL_Init(SDL_INIT_NOPARACHUTE);
    state.ResumeTiming();
    DemoInit();
  }
}
BENCHMARK(BM_DemoInit)->Unit(benchmark::kMicrosecond);

// One device buffer of 4096 values from a queue that always holds the music's loop.
void BM_SDLSNDCallback(benchmark::State& state) {
  startDemo();
  SDLSND snd{};
  snd.queue = LISTNew();
  std::vector<uint8_t> buffer(2 * callbackValues);
  for (auto _ : state) {
    if (snd.queue->count < 2) LISTAdd(snd.queue, demo.music->mix);
    SDLSNDCallback(&snd, buffer.data(), static_cast<int>(buffer.size()));
    benchmark::ClobberMemory();
  }
  LISTFree(&snd.queue);
}
BENCHMARK(BM_SDLSNDCallback);

// A music step that mixes a note (period 1), the step the music feed pays for.
void BM_MUSICStep(benchmark::State& state) {
  startDemo();
  const int32_t period = demo.music->period;
  demo.music->period = 1;
  for (auto _ : state) MUSICStep(demo.music);
  demo.music->period = period;
}
BENCHMARK(BM_MUSICStep);

}  // namespace

BENCHMARK_MAIN();
