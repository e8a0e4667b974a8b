// The headless audio device: the callback runs on the caller's thread for every
// buffer that falls due as virtual time passes, or at once when pumped, and never
// while the caller holds the audio lock.

#include <cstdlib>
#include <cstring>

#include "headless/state.h"

namespace headless {
namespace {

// Plays one device buffer: silence first, then the callback, then the audio hook.
void playBuffer() {
  Audio& audio = state.audio;
  std::memset(audio.buffer, audio.settings.silence, audio.settings.size);
  audio.playing = true;
  ++audio.lockDepth;  // the device holds the audio lock while its callback runs
  const int length = static_cast<int>(audio.settings.size);
  audio.settings.callback(audio.settings.userdata, audio.buffer, length);
  if (!audio.open) return;  // the callback closed the device
  --audio.lockDepth;
  audio.playing = false;
  if (state.audioHook != nullptr) {
    state.audioHook(audio.buffer, length, state.audioUser);
  }
}

bool audioFormatOk(Uint16 format) {
  return format == AUDIO_U8 || format == AUDIO_S8 || format == AUDIO_U16LSB ||
         format == AUDIO_S16LSB || format == AUDIO_U16MSB || format == AUDIO_S16MSB;
}

}  // namespace

void playDueBuffers() {
  Audio& audio = state.audio;
  if (!audio.open || audio.paused || audio.playing || audio.lockDepth > 0) return;
  // Buffer k falls due once (clock - anchor) * freq >= (k + 1) * samples * 1000.
  const uint64_t perBuffer = uint64_t{audio.settings.samples} * 1000u;
  while (audio.open && !audio.paused) {
    const uint64_t elapsed = state.clock - audio.anchor;
    const uint64_t due = elapsed * uint64_t(audio.settings.freq) / perBuffer;
    if (audio.playedSince < due) {
      ++audio.playedSince;
    } else if (audio.owed > 0) {
      --audio.owed;
    } else {
      break;
    }
    playBuffer();
  }
}

}  // namespace headless

using namespace headless;

// A pumped buffer waits for the caller's audio lock, if held.
void HEADLESSPumpAudio() {
  if (!state.audio.open || state.audio.paused) return fail("audio is not playing");
  ++state.audio.owed;
  playDueBuffers();
}

// Keeps the settings and the callback; the device starts paused, as SDL's does.
int SDL_OpenAudio(SDL_AudioSpec* desired, SDL_AudioSpec* obtained) {
  Audio& audio = state.audio;
  if (audio.open) return failStatus("audio device is already opened");
  if (desired == nullptr || desired->callback == nullptr) return failStatus("no audio settings");
  if (desired->freq <= 0 || desired->samples == 0) return failStatus("bad audio settings");
  if (desired->channels == 0) return failStatus("no audio channels");
  if (!audioFormatOk(desired->format)) return failStatus("unsupported audio format");
  desired->silence = desired->format == AUDIO_U8 ? 0x80 : 0x00;
  desired->size = uint32_t{desired->samples} * desired->channels * ((desired->format & 0xFF) / 8);
  audio.buffer = static_cast<uint8_t*>(std::malloc(desired->size));
  if (audio.buffer == nullptr) return failStatus("out of memory");
  audio.settings = *desired;
  if (obtained != nullptr) *obtained = *desired;
  audio.open = true;
  audio.paused = true;
  state.initFlags |= SDL_INIT_AUDIO;
  return 0;
}

// Starts playback counting from now, or stops it after playing what fell due.
void SDL_PauseAudio(int pause_on) {
  Audio& audio = state.audio;
  if (!audio.open) return;
  if (pause_on != 0) {
    playDueBuffers();
    audio.paused = true;
  } else if (audio.paused) {
    audio.paused = false;
    audio.anchor = state.clock;
    audio.playedSince = 0;
  }
}

// While the lock is held, due buffers wait; they play when it is released.
void SDL_LockAudio() { ++state.audio.lockDepth; }

void SDL_UnlockAudio() {
  if (state.audio.lockDepth > 0) --state.audio.lockDepth;
  playDueBuffers();
}

void SDL_CloseAudio() {
  std::free(state.audio.buffer);
  state.audio = Audio{};
}
