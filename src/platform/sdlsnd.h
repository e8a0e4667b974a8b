// SDLSND: the audio output. Opens the SDL device for mono signed 16-bit 44100 Hz and
// keeps a queue of SAMPLE references that SDL's audio thread plays through
// SDLSNDCallback. The main thread touches the queue, position and every queued
// SAMPLE only while holding the audio lock (SDLSNDLock / SDLSNDUnlock).
#pragma once

#include <cstdint>

struct LIST;
struct SAMPLE;

struct SDLSND {
  int32_t rate;      // 44100 values per second
  int32_t depth;     // 16 bits per value
  int32_t position;  // index of the next value of the SAMPLE at the front of the queue
  LIST* queue;       // SAMPLEs waiting to be played, front first; items not owned
  char sign;         // 's': values are signed
  char endian;       // 'l': values are little-endian
};

// Initialises SDL, opens the device and starts playback; null when there is no sound.
SDLSND* SDLSNDNew();
// Appends the SAMPLE to the queue under the audio lock.
void SDLSNDPlaySAMPLE(SDLSND* snd, SAMPLE* sample);
// The SDL audio callback: copies queued values into the device buffer.
void SDLSNDCallback(void* userdata, uint8_t* buffer, int length);
// Returns the number of SAMPLEs waiting, read under the audio lock; 0 for null.
int32_t SDLSNDQueueCount(SDLSND* snd);
// Takes and releases SDL's audio lock, the one lock shared with the callback.
void SDLSNDLock();
void SDLSNDUnlock();
// Stops and closes the device, frees the queue list (not the samples) and the record.
void SDLSNDFree(SDLSND** snd);
