// The audio output: one SDL device opened for mono signed 16-bit little-endian
// values at 44100 Hz, fed from a queue of SAMPLE references by SDL's audio
// thread. The queue, the play position and every queued SAMPLE are shared with
// that thread and are touched by the main thread only under SDL's audio lock.

#include "platform/sdlsnd.h"

#include <cstdio>
#include <cstdlib>

#include <SDL.h>

#include "foundation/simd.h"

#if defined(VELK_SSE2)
#include <emmintrin.h>
#endif

#include "foundation/list.h"
#include "audio/sample.h"

#ifndef SDLSND_TRACE_SWITCH
#define SDLSND_TRACE_SWITCH 0
#endif

namespace {

constexpr int32_t rate = 44100;
constexpr int32_t depth = 16;
constexpr Uint16 bufferValues = 4096;  // values per callback, about 93 ms

// Writes one trace line when the trace switch is on.
void trace(const char* line) {
  if (SDLSND_TRACE_SWITCH) std::fputs(line, stdout);
}

// Traces an error and then the leaving line of the operation it ends.
void traceError(const char* error, const char* leaving) {
  trace(error);
  trace(leaving);
}

// Opens the device for the output format, with the record as callback user data.
bool openDevice(SDLSND* snd) {
  SDL_AudioSpec wanted{};
  wanted.freq = rate;
  wanted.format = AUDIO_S16LSB;
  wanted.channels = 1;
  wanted.samples = bufferValues;
  wanted.callback = SDLSNDCallback;
  wanted.userdata = snd;
  return SDL_OpenAudio(&wanted, nullptr) >= 0;
}

// Stores the low 16 bits of v as a little-endian value; no clipping.
void putValue(uint8_t* out, int32_t v) {
  const auto bits = static_cast<uint32_t>(v);
  out[0] = static_cast<uint8_t>(bits & 0xFFu);
  out[1] = static_cast<uint8_t>((bits >> 8) & 0xFFu);
}

// Stores count values as putValue does, eight at a time where SSE2 is there:
// each value's low half, sign-extended, packs back to exactly those 16 bits, and
// x86 stores them little-endian.
void putValues(uint8_t* out, const int32_t* values, int32_t count) {
  int32_t i = 0;
#if defined(VELK_SSE2)
  for (; i + 8 <= count; i += 8) {
    __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(values + i));
    __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(values + i + 4));
    low = _mm_srai_epi32(_mm_slli_epi32(low, 16), 16);
    high = _mm_srai_epi32(_mm_slli_epi32(high, 16), 16);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i), _mm_packs_epi32(low, high));
  }
#endif
  for (; i < count; ++i) putValue(out + 2 * i, values[i]);
}

// True when the head has a value at the play position, so a run can be copied.
bool playable(const SAMPLE* head, int32_t position) {
  return head != nullptr && head->samples != nullptr && position >= 0 && position < head->length;
}

}  // namespace

// Initialises SDL, opens the device and starts playback with an empty queue.
SDLSND* SDLSNDNew() {
  trace("SDLSNDNew_\n");
  if (SDL_Init(SDL_INIT_EVERYTHING) < 0) {
    traceError("ERR Init SDL\n", "_SDLSNDNew\n");
    return nullptr;
  }
  auto* snd = static_cast<SDLSND*>(std::calloc(1, sizeof(SDLSND)));
  if (snd == nullptr) {
    traceError("ERR calloc SDLSND\n", "_SDLSNDNew\n");
    return nullptr;
  }
  if (!openDevice(snd)) {
    traceError("ERR open audio\n", "_SDLSNDNew\n");
    std::free(snd);
    return nullptr;
  }
  // The device thread exists from the open on: the record is filled under the
  // audio lock so that the callback sees it complete once playback starts.
  SDL_LockAudio();
  snd->rate = rate;
  snd->depth = depth;
  snd->sign = 's';
  snd->endian = 'l';
  snd->queue = LISTNew();
  SDL_UnlockAudio();
  SDL_PauseAudio(0);
  trace("_SDLSNDNew\n");
  return snd;
}

// Appends a reference to the sample; it must stay alive while queued.
void SDLSNDPlaySAMPLE(SDLSND* snd, SAMPLE* sample) {
  trace("SDLSNDPlaySAMPLE_\n");
  if (snd == nullptr || sample == nullptr) {
    traceError("ERR void parameter\n", "_SDLSNDPlaySAMPLE\n");
    return;
  }
  SDL_LockAudio();
  if (snd->queue == nullptr) {
    trace("ERR void snd->queue\n");
    snd->queue = LISTNew();
  }
  LISTAdd(snd->queue, sample);
  SDL_UnlockAudio();
  trace("_SDLSNDPlaySAMPLE\n");
}

// Fills the buffer from the front of the queue, gapless across samples, dropping
// each one as it ends. SDL has set the buffer to silence and holds the audio lock,
// so whatever the queue cannot fill stays silent. Allocates and locks nothing.
void SDLSNDCallback(void* userdata, uint8_t* buffer, int length) {
  trace("SDLSNDCallback_\n");
  auto* snd = static_cast<SDLSND*>(userdata);
  if (snd == nullptr || buffer == nullptr) {
    traceError("ERR void parameter\n", "_SDLSNDCallback\n");
    return;
  }
  if (length <= 0) {
    traceError("ERR wrong length\n", "_SDLSNDCallback\n");
    return;
  }
  LIST* queue = snd->queue;
  if (queue == nullptr || queue->count == 0) {
    traceError("ERR underflow\n", "_SDLSNDCallback\n");
    return;
  }
  auto* head = static_cast<const SAMPLE*>(LISTGet(queue, 0));
  for (int32_t n = length / 2; n > 0;) {
    // The values left in the head go out in one run; a position without a value
    // plays one 0, as SAMPLEGet reads it.
    int32_t run = 1;
    if (playable(head, snd->position)) {
      run = head->length - snd->position < n ? head->length - snd->position : n;
      putValues(buffer, head->samples + snd->position, run);
    } else {
      putValue(buffer, SAMPLEGet(head, snd->position));
    }
    buffer += 2 * run;
    n -= run;
    snd->position += run;
    if (head == nullptr || snd->position >= head->length) {
      LISTRemove(queue, 0);
      snd->position = 0;
      if (queue->count == 0) break;
      head = static_cast<const SAMPLE*>(LISTGet(queue, 0));
    }
  }
  trace("_SDLSNDCallback\n");
}

int32_t SDLSNDQueueCount(SDLSND* snd) {
  if (snd == nullptr) return 0;
  SDL_LockAudio();
  const int32_t count = snd->queue != nullptr ? snd->queue->count : 0;
  SDL_UnlockAudio();
  return count;
}

// Takes the audio lock; the callback cannot run until SDLSNDUnlock.
void SDLSNDLock() { SDL_LockAudio(); }

// Releases the audio lock.
void SDLSNDUnlock() { SDL_UnlockAudio(); }

void SDLSNDFree(SDLSND** snd) {
  trace("SDLSNDFree_\n");
  if (snd == nullptr || *snd == nullptr) {
    traceError("ERR void parameter\n", "_SDLSNDFree\n");
    return;
  }
  SDL_PauseAudio(1);
  SDL_CloseAudio();
  if ((*snd)->queue != nullptr) LISTFree(&(*snd)->queue);
  std::free(*snd);
  *snd = nullptr;
  trace("_SDLSNDFree\n");
}
