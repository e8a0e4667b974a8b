// The headless back end's private state, shared by its parts: start-up, clock and
// hooks (headless.cpp), the video mode (video.cpp), surfaces (surface.cpp), pixel
// formats (pixels.cpp), blits (blit.cpp), events (events.cpp) and audio (audio.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "headless/headless.h"

namespace headless {

constexpr uint32_t redMask = 0x00FF0000u;
constexpr uint32_t greenMask = 0x0000FF00u;
constexpr uint32_t blueMask = 0x000000FFu;
constexpr int supportedDepth = 32;
constexpr int maxWidth = 16383;  // SDL_Surface keeps its pitch in 16 bits
constexpr size_t captionLength = 128;

// One scripted or pushed event, delivered once the clock reaches `at`. A key-up
// queued with its key-down (afterPress) is held until one millisecond after the
// key-down was delivered, so that a poll draining the whole queue at one instant
// still sees the press.
struct Pending {
  SDL_Event event;
  uint64_t at;
  bool afterPress;
};

struct Audio {
  bool open;
  bool paused;
  bool playing;            // inside the callback: no nested playing
  int lockDepth;
  SDL_AudioSpec settings;  // as opened
  uint8_t* buffer;         // settings.size bytes
  uint64_t anchor;         // the clock when playback last started
  uint64_t playedSince;    // buffers played by the clock since the anchor
  uint64_t owed;           // buffers asked for by HEADLESSPumpAudio, not yet played
};

struct State {
  uint64_t clock;          // virtual milliseconds
  uint32_t workTime;
  uint32_t initFlags;
  SDL_Surface* screen;
  uint64_t framesShown;
  std::vector<Pending> events;
  size_t head;             // events before it have been delivered
  Audio audio;
  HEADLESSShowHook showHook;
  void* showUser;
  HEADLESSAudioHook audioHook;
  void* audioUser;
  HEADLESSTimeHook timeHook;
  void* timeUser;
  char title[captionLength];
  char icon[captionLength];
  char error[256];
};

extern State state;

// Reports a misuse: SDL's error string, and the module's line when switched on.
void fail(const char* message);
// fail() for the operations that return a surface.
SDL_Surface* failSurface(const char* message);
// fail() for the operations that return a status.
int failStatus(const char* message);

// Moves the clock forward, telling the time hook first and playing due audio after.
void advanceTo(uint64_t to);
// Counts a shown frame, calls the show hook and lets the work time pass.
void markShown();

// Allocates a 32-bit surface; pixels null means owned storage, zero-filled on request.
// The masks are red, green, blue and alpha.
SDL_Surface* makeSurface(int width, int height, void* pixels, int pitch, bool zeroPixels,
                         const uint32_t masks[4]);

// Fills a 32-bit format from its four masks (red, green, blue, alpha).
void fillFormat(SDL_PixelFormat* format, const uint32_t masks[4]);
// The position of the lowest set bit, 0 for an empty mask.
uint8_t maskShift(uint32_t mask);
// The address of row y of a surface.
uint32_t* rowOf(const SDL_Surface* surface, int y);
// Converts one row between two 32-bit formats, channel by channel; a format without
// alpha reads as opaque and writes no alpha bits.
void convertRow(const uint32_t* from, const SDL_PixelFormat* source, uint32_t* to,
                const SDL_PixelFormat* target, int width);

// Plays every buffer that has fallen due by the clock, and any pumped ones, unless the
// device is closed, paused, or blocked by a caller holding the audio lock.
void playDueBuffers();

}  // namespace headless
