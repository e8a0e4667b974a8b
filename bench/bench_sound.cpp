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
// the same notes at the same places in every repetition, from a show started
// afresh. The steps pick from two of the music's notes, so that the loop and the
// notes (530 KB) stay in the core's own cache; all 32 (5.6 MB) would live in the
// cache the cores share, where a step's time depends on what the others are doing.
void BM_MUSICStep(benchmark::State& state) {
  startDemo();
  MUSIC* music = demo.music;
  LIST* notes = music->notes;
  LIST* picked = LISTNew();
  if (picked == nullptr) {
    state.SkipWithError("out of memory");
    return;
  }
  for (int32_t i = 0; i < 2; ++i) LISTAdd(picked, LISTGet(notes, i));
  music->notes = picked;
  const int32_t period = music->period;
  music->period = 1;
  // Every step mixes a note from the first on; untimed steps bring the notes and
  // the loop into the cache, then the generator goes back to the seed, so that
  // every repetition mixes the same notes at the same places.
  music->countdown = 1;
  for (benchmark::IterationCount i = 0; i < frames; ++i) MUSICStep(music);
  velk::srand(DemoSeed);
  for (auto _ : state) MUSICStep(music);
  music->period = period;
  music->notes = notes;
  LISTFree(&picked);
}
BENCHMARK(BM_MUSICStep)->Iterations(frames);

}  // namespace
}  // namespace bench

BENCHMARK_MAIN();
