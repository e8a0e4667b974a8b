// The audio output over the real SDL library, with SDL's own audio thread: the main
// thread steps the music and keeps its loop queued, as the show's music feed does,
// while the device plays the queue through the callback. Built with the thread
// checker it shows that the two threads meet only under the audio lock; in any build
// it checks that the device consumed what was queued. Exit status 0 on success.

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <SDL.h>

#include "show/demo.h"
#include "audio/music.h"
#include "foundation/random.h"
#include "audio/sample.h"
#include "platform/sdlsnd.h"
#include "audio/sound.h"

namespace {

constexpr uint32_t stepPause = 2;  // milliseconds between steps: many more than the show's

int32_t parseSeconds(int argc, char** argv) {
  if (argc == 1) return 3;
  if (argc == 3 && std::strcmp(argv[1], "--seconds") == 0) {
    const int32_t seconds = std::atoi(argv[2]);
    if (seconds >= 2 && seconds <= 3600) return seconds;
  }
  std::fputs("usage: velk7130-audiothread [--seconds N], N from 2 to 3600\n", stderr);
  std::exit(2);
}

// The play position inside the front SAMPLE, read under the audio lock.
int32_t position(SDLSND* snd) {
  SDLSNDLock();
  const int32_t value = snd->position;
  SDLSNDUnlock();
  return value;
}

}  // namespace

int main(int argc, char** argv) {
  const int32_t seconds = parseSeconds(argc, argv);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  SDLSND* snd = SDLSNDNew();
  if (snd == nullptr) {
    std::printf("audio thread: FAIL: no audio device (%s)\n", SDL_GetError());
    return 1;
  }
  velk::srand(DemoSeed);
  MUSICSetLock(SDLSNDLock, SDLSNDUnlock);
  MUSIC* music = MUSICNew();
  if (music == nullptr || !DemoAddNotes(music)) {
    std::puts("audio thread: FAIL: out of memory");
    return 1;
  }
  music->period = 1;  // a note, and so a locked update of the queued loop, every step

  int64_t steps = 0;
  int64_t queued = 0;
  int32_t positions = 0;  // steps at which the device had moved on inside the front SAMPLE
  int32_t lastPosition = 0;
  const Uint32 start = SDL_GetTicks();
  while (SDL_GetTicks() - start < static_cast<Uint32>(seconds) * 1000u) {
    MUSICStep(music);
    ++steps;
    if (SDLSNDQueueCount(snd) < 4) {
      SDLSNDPlaySAMPLE(snd, music->mix);
      ++queued;
    }
    const int32_t now = position(snd);
    if (now != lastPosition) ++positions;
    lastPosition = now;
    SDL_Delay(stepPause);
  }
  const Uint32 elapsed = SDL_GetTicks() - start;
  const int64_t consumed = queued - SDLSNDQueueCount(snd);
  SDLSNDFree(&snd);  // pauses and closes the device, which ends its thread
  MUSICFree(&music);
  SDL_Quit();

  // The device plays 44100 values, one queued SAMPLE, a second; half of that leaves
  // room for a loaded machine.
  const bool played = consumed >= seconds / 2 && positions > 0;
  std::printf("audio thread: %" PRId64 " steps in %" PRIu32 " ms, %" PRId64 " loops queued, %" PRId64
              " played by the device, play position seen moving %" PRId32 " times: %s\n",
              steps, elapsed, queued, consumed, positions, played ? "PASS" : "FAIL");
  return played ? 0 : 1;
}
