// WEBPAGE: the calls between the page and the show.

#include "web/webpage.h"

#include <cstdint>
#include <cstdio>

#include <SDL.h>
#include <emscripten.h>

#include "audio/music.h"
#include "audio/sample.h"
#include "show/demo.h"

namespace {

// Every buffer the sound callback filled passes the page on its way to the browser,
// and is cleared afterwards: the browser's SDL does not clear it before the next
// call, so a callback that finds nothing queued would play the last buffer again.
// Muted, the buffers go out silent while the show's sound runs on as ever; a gain
// stands in for the output that every buffer joins, so that the buffers already
// queued fall silent at once too.
EM_JS(void, webWatchSound, (), {
  if (!SDL.audio || !SDL.audio.pushAudio) return;
  HEAPU8.fill(0, SDL.audio.buffer, SDL.audio.buffer + SDL.audio.bufferSize);
  const context = SDL.audioContext;
  const gain = context.createGain();
  gain.connect(context.destination);
  Object.defineProperty(context, 'destination', { value: gain, configurable: true });
  let muted = false;
  Module.velk.mute = on => {
    muted = on;
    gain.gain.value = on ? 0 : 1;
  };
  const push = SDL.audio.pushAudio;
  SDL.audio.pushAudio = (pointer, bytes) => {
    const values = HEAP16.subarray(pointer >> 1, (pointer + bytes) >> 1);
    if (muted) values.fill(0);
    if (Module.velk && Module.velk.onSound) Module.velk.onSound(values);
    push(pointer, bytes);
    values.fill(0);
  };
  if (Module.velk && Module.velk.onSoundOpen) Module.velk.onSoundOpen();
});

// Two questions the page asks when it is told of an exit: whether main has only
// returned to let the show sleep (no end at all), and how to stop the sound at once,
// as closing the device does natively; and the sound's context, which the page
// suspends while it holds the show.
EM_JS(void, webAnswerExit, (), {
  Module.velk = Module.velk || {};
  Module.velk.audioContext = () => (SDL.audio ? SDL.audioContext : null);
  Module.velk.sleeping = () => Boolean(Asyncify.currData);
  Module.velk.silence = () => {
    SDL.audio = null;
    if (SDL.audioContext && SDL.audioContext.state !== 'closed') SDL.audioContext.close();
  };
});

}  // namespace

void WEBPageStart() {
  webAnswerExit();
}

void WEBPageShowStarted() {
  if (demo.audio != nullptr) webWatchSound();
}

extern "C" EMSCRIPTEN_KEEPALIVE void WEBKey(int symbol, int down) {
  SDL_Event event{};
  event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  event.key.keysym.sym = static_cast<SDLKey>(symbol);
  SDL_PushEvent(&event);
}

extern "C" EMSCRIPTEN_KEEPALIVE const char* WEBLoopHash() {
  static char hex[17] = "none";
  if (demo.music == nullptr || demo.music->mix == nullptr) return hex;
  const SAMPLE* loop = demo.music->mix;
  uint64_t hash = 14695981039346656037ull;
  for (int32_t i = 0; i < loop->length; ++i) {
    const auto value = static_cast<uint32_t>(loop->samples[i]);
    for (int shift = 0; shift < 32; shift += 8) {
      hash ^= (value >> shift) & 0xFFu;
      hash *= 1099511628211ull;
    }
  }
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
  return hex;
}
