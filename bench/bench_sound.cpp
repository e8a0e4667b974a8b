// The sound's hot paths: the device callback and the music step.

#include <cstdint>
#include <vector>

#include "audio/music.h"
#include "bench_fixtures.h"
#include "foundation/list.h"
#include "foundation/random.h"
#include "platform/sdlsnd.h"
#include "show/demo.h"

namespace bench {
namespace {

constexpr int callbackValues = 4096;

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

// A music step that mixes a note (period 1), the step the music feed pays for:
// the same notes at the same places in every repetition, from a show started afresh.
void BM_MUSICStep(benchmark::State& state) {
  startDemo();
  const int32_t period = demo.music->period;
  demo.music->period = 1;
  // Every step mixes a note from the first on; untimed steps bring the notes and
  // the loop into the caches, then the generator goes back to the seed, so that
  // every repetition mixes the same notes at the same places.
  demo.music->countdown = 1;
  for (benchmark::IterationCount i = 0; i < frames; ++i) MUSICStep(demo.music);
  velk::srand(DemoSeed);
  for (auto _ : state) MUSICStep(demo.music);
  demo.music->period = period;
}
BENCHMARK(BM_MUSICStep)->Iterations(frames);

}  // namespace
}  // namespace bench

BENCHMARK_MAIN();
