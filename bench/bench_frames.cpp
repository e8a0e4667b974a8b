// The objects scene's parts, the showing, the frame tail, whole frames of every
// scene and the start-up, all on the headless back end.

#include <chrono>
#include <cmath>
#include <cstdint>
#include <string>

#include <SDL.h>
#include <sys/resource.h>

#include "bench_fixtures.h"
#include "effects/lscroll.h"
#include "foundation/random.h"
#include "imaging/img.h"
#include "platform/sdldpy.h"
#include "show/demo.h"
#include "show/scenes.h"

namespace bench {
namespace {

// The objects scene's move: 128 objects moved, turned, copied and transformed.
void BM_SceneObjectsMove(benchmark::State& state) {
  startObjects();
  for (auto _ : state) SceneObjectsMove();
}
BENCHMARK(BM_SceneObjectsMove)->Iterations(frames);

// The contact test of all 8128 pairs of one frame's copies.
void BM_SceneObjectsCollide(benchmark::State& state) {
  startObjects();
  SceneObjectsMove();
  for (auto _ : state) SceneObjectsCollide();
}
BENCHMARK(BM_SceneObjectsCollide)->Iterations(frames);

// The move and the contact test of progressing frames, as the show runs them: the
// copies change places from one frame to the next, so that the branches of the
// sort and of the contact tests cannot learn one frame's outcomes.
void BM_SceneObjectsMoveCollide(benchmark::State& state) {
  startObjects();
  for (auto _ : state) {
    SceneObjectsMove();
    SceneObjectsCollide();
  }
}
BENCHMARK(BM_SceneObjectsMoveCollide)->Iterations(frames);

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
BENCHMARK(BM_SceneObjectsDraw)->Iterations(frames);

// The draw alone on progressing frames: each frame's copies are moved and tested
// first, outside the timing, so that the draw's branches meet new places and
// turns every frame as in the show and cannot learn one frame's lines.
void BM_SceneObjectsDrawMoving(benchmark::State& state) {
  startObjects();
  for (auto _ : state) {
    SceneObjectsMove();
    SceneObjectsCollide();
    const auto start = std::chrono::steady_clock::now();
    SceneObjectsDraw();
    benchmark::ClobberMemory();
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
}
BENCHMARK(BM_SceneObjectsDrawMoving)->Iterations(frames)->UseManualTime();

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
BENCHMARK(BM_SceneObjectsWork)->Iterations(frames);

// The showing of one frame: the blit to the back end's screen.
void BM_SDLDPYShowIMG(benchmark::State& state) {
  startDemo();
  for (auto _ : state) SDLDPYShowIMG(demo.display, demo.frame);
}
BENCHMARK(BM_SDLDPYShowIMG);

// The frame tail alone on a still picture, without and with glow and blur: title,
// effects, showing, fade, music. The fade takes nothing away, so every iteration
// sees the picture the figure drew; the frame is black again afterwards.
void frameTailOnPicture(benchmark::State& state) {
  setEffects(state, 0);
  for (auto _ : state) frameTail(false);
  clearEffects();
  IMGClear(demo.frame);
}

// The tail on a busy picture, every pixel lit: the most the effects can cost.
void BM_FrameTail(benchmark::State& state) {
  startDemo();
  fillPicture(demo.frame->pixels, framePixels, 4);
  frameTailOnPicture(state);
}
BENCHMARK(BM_FrameTail)->Iterations(frames)->Arg(0)->Arg(1);

// The tail on a picture like the show's: an objects-scene frame, lines on black.
void BM_FrameTailShowLike(benchmark::State& state) {
  startObjects();
  IMGClear(demo.frame);
  SceneObjectsMove();
  SceneObjectsCollide();
  SceneObjectsDraw();
  frameTailOnPicture(state);
}
BENCHMARK(BM_FrameTailShowLike)->Iterations(frames)->Arg(0)->Arg(1);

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
BENCHMARK(BM_FrameWords)->Iterations(frames)->Arg(0)->Arg(1);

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
BENCHMARK(BM_FrameObjects)->Iterations(frames)->Arg(0)->Arg(1);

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
BENCHMARK(BM_FrameScrollers)->Iterations(frames)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Arg(16);

// The scrollers scene at glyph scale 1 with glow and blur on.
void BM_FrameScrollersEffects(benchmark::State& state) {
  startScrollers(1);
  setEffects(state, demo.fadeColor);
  for (auto _ : state) {
    SceneScrollersRaster();
    SceneScrollersDraw();
    frameTail(false);
  }
  clearEffects();
}
BENCHMARK(BM_FrameScrollersEffects)->Iterations(frames)->Arg(1);

// One stars-scene frame, without and with glow and blur: the fields, the shape, the tail.
void BM_FrameStars(benchmark::State& state) {
  startDemo();
  // The first set-up of a process also makes the fields, with draws of its own:
  // made before the generator goes back to the seed, so that the first repetition
  // of a run draws the same stars and shapes as every other.
  SceneStarsSetup();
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
// Registered three times over, like the floor, for three times the repetitions:
// its effects and the music feed read and write more than the core's own cache
// holds, so that only the machine's quiet moments show its minimum.
BENCHMARK(BM_FrameStars)->Iterations(frames)->Arg(0)->Arg(1);
BENCHMARK(BM_FrameStars)->Iterations(frames)->Arg(0)->Arg(1);
BENCHMARK(BM_FrameStars)->Iterations(frames)->Arg(0)->Arg(1);

// The curves from the seed. The first set-up of a process also makes the curves,
// with a draw of its own: made before the generator goes back to the seed, so that
// the first repetition of a run draws the same curves as every other.
void startCurves() {
  startDemo();
  SceneCurvesSetup();
  velk::srand(DemoSeed);
  SceneCurvesSetup();
}

// One curves-scene frame, drawn as lines (range 0) or as spokes (range 1), and
// with glow and blur when range(1) is 1.
void BM_FrameCurves(benchmark::State& state) {
  startCurves();
  const bool effects = state.range(1) != 0;
  demo.glow = effects ? 1 : 0;
  demo.blur = effects ? 1 : 0;
  demo.fade = 1;
  demo.radials = state.range(0) != 0 ? 1 : 0;
  for (auto _ : state) {
    SceneCurvesDraw();
    frameTail(false);
  }
  demo.radials = 0;
  clearEffects();
}
BENCHMARK(BM_FrameCurves)->Iterations(frames)->Args({0, 0})->Args({1, 0})->Args({0, 1})->Args({1, 1});

// The curves scene's own work of one frame, without the frame tail: the 64
// frames of BM_FrameCurves, drawn as lines (range 0) or as spokes (range 1).
void BM_SceneCurvesWork(benchmark::State& state) {
  startCurves();
  demo.radials = state.range(0) != 0 ? 1 : 0;
  for (auto _ : state) {
    SceneCurvesDraw();
    benchmark::ClobberMemory();
  }
  demo.radials = 0;
}
BENCHMARK(BM_SceneCurvesWork)->Iterations(frames)->Arg(0)->Arg(1);

// The process's minor page faults so far.
long pageFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

// Start-up of every shared object on the headless back end, from nothing. The
// label gives the page faults per start-up: none when it reuses the memory the
// one before it freed, as the benchmark's heap settings make it do.
void BM_DemoInit(benchmark::State& state) {
  startDemo();
  const long faults = pageFaults();
  for (auto _ : state) {
    state.PauseTiming();
    releaseDemo();
    SDL_Init(SDL_INIT_NOPARACHUTE);
    state.ResumeTiming();
    DemoInit();
  }
  const auto perStartUp = static_cast<double>(pageFaults() - faults) / static_cast<double>(state.iterations());
  state.SetLabel(std::to_string(std::lround(perStartUp)) + " page faults");
}
BENCHMARK(BM_DemoInit)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace bench
