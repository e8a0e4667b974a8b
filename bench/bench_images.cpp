// The floor and the whole-image operations: every figure of the table is read
// against the floor, a memcpy of one frame between two buffers of its own.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_fixtures.h"
#include "foundation/list.h"
#include "imaging/img.h"
#include "imaging/imgfx.h"
#include "show/scenes.h"
#include "vector/obj2d.h"
#include "vector/seg2d.h"
#include "vector/vec2d.h"

namespace bench {
namespace {

// One frame copied by memcpy between two page-aligned buffers made at start-up,
// the destination shifted by shift bytes.
void copyFrames(benchmark::State& state, size_t shift) {
  uint8_t* from = startUpBuffer(0);
  uint8_t* to = startUpBuffer(1) + shift;
  fillPicture(reinterpret_cast<uint32_t*>(from), framePixels, 2);
  for (auto _ : state) {
    std::memcpy(to, from, frameBytes);
    benchmark::ClobberMemory();
  }
}

// The floor: the two buffers a whole number of pages apart. Every ratio of the
// table is read against it, so it is registered five times over: five times the
// repetitions of any other figure, spread among theirs, all under its one name.
void BM_Floor(benchmark::State& state) { copyFrames(state, 0); }
BENCHMARK(BM_Floor);
BENCHMARK(BM_Floor);
BENCHMARK(BM_Floor);
BENCHMARK(BM_Floor);
BENCHMARK(BM_Floor);

// The same copy with the destination range(0) bytes further on: what a copy
// between two buffers that are not a whole number of pages apart costs on this
// processor.
void BM_FloorShifted(benchmark::State& state) { copyFrames(state, static_cast<size_t>(state.range(0))); }
BENCHMARK(BM_FloorShifted)->Arg(16)->Arg(32);

// IMGCopyPixels between two images made after a large block was freed (so that
// the C library serves frame-sized blocks from the heap) and range(0) x 16 bytes
// of small blocks were taken between them: image buffers on page boundaries keep
// every such copy at the floor. The label is the distance of the two buffers
// modulo a page.
void BM_IMGCopyAfterHeap(benchmark::State& state) {
  std::free(std::malloc(size_t{16} << 20));
  IMG* from = newImage();
  void* between = std::malloc(static_cast<size_t>(state.range(0)) * 16 + 1);
  IMG* to = newImage();
  fillPicture(from->pixels, framePixels, 3);
  for (auto _ : state) {
    IMGCopyPixels(from, to);
    benchmark::ClobberMemory();
  }
  const auto distance = reinterpret_cast<uintptr_t>(to->pixels) - reinterpret_cast<uintptr_t>(from->pixels);
  state.SetLabel("apart " + std::to_string(distance % 4096) + " mod 4096");
  IMGFree(&to);
  std::free(between);
  IMGFree(&from);
}
BENCHMARK(BM_IMGCopyAfterHeap)->Arg(0)->Arg(1)->Arg(2)->Arg(3);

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

// Glow and blur in the one pass the frame tail makes when both are on.
void BM_IMGFXGlowBlur(benchmark::State& state) {
  Images& im = images();
  for (auto _ : state) {
    IMGFXGlowBlur(im.source, im.destination, 3);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_IMGFXGlowBlur);

// The same pass as the frame tail runs it, fading the source as it reads it; a
// fade by 0 leaves the busy picture for the next iteration.
void BM_IMGFXGlowBlurFade(benchmark::State& state) {
  Images& im = images();
  for (auto _ : state) {
    IMGFXGlowBlurFade(im.source, im.destination, 3, 0);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_IMGFXGlowBlurFade);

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

}  // namespace
}  // namespace bench
