// The headless back end: the SDL 1.2 calls the show makes, over SDL's own records,
// with a virtual clock that only SDL_Delay (and the optional work time) advances, an
// in-memory 32-bit screen, a scripted event queue and an audio device whose callback
// runs on the caller's thread whenever a device buffer falls due.

#include "headless/headless.h"

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#ifndef HEADLESS_ERROR_SWITCH
#define HEADLESS_ERROR_SWITCH 0
#endif

namespace {

constexpr uint32_t RedMask = 0x00FF0000u;
constexpr uint32_t GreenMask = 0x0000FF00u;
constexpr uint32_t BlueMask = 0x000000FFu;
constexpr int Depth = 32;
constexpr int MaxWidth = 16383;  // SDL_Surface keeps its pitch in 16 bits
constexpr size_t PixelAlignment = 64;
constexpr size_t CaptionLength = 128;

// A surface, its pixel format and (unless the caller supplied them) its pixels share
// one allocation, so freeing never depends on where `pixels` points by then.
struct SurfaceBlock {
  SDL_Surface surface;
  SDL_PixelFormat format;
};
constexpr size_t PixelOffset =
    (sizeof(SurfaceBlock) + PixelAlignment - 1) / PixelAlignment * PixelAlignment;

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
  char title[CaptionLength];
  char icon[CaptionLength];
  char error[256];
};

State state;

// Reports a misuse: SDL's error string, and the module's line when switched on.
void fail(const char* message) {
  std::snprintf(state.error, sizeof state.error, "%s", message);
  HEADLESSError();
}

// fail() for the operations that return a surface.
SDL_Surface* failSurface(const char* message) {
  fail(message);
  return nullptr;
}

// fail() for the operations that return a status.
int failStatus(const char* message) {
  fail(message);
  return -1;
}

// The position of the lowest set bit, 0 for an empty mask.
uint8_t maskShift(uint32_t mask) {
  return mask == 0 ? 0 : static_cast<uint8_t>(__builtin_ctz(mask));
}

// Bits a channel of 8 bits loses in the mask.
uint8_t maskLoss(uint32_t mask) {
  const int bits = __builtin_popcount(mask);
  return static_cast<uint8_t>(bits >= 8 ? 0 : 8 - bits);
}

// Sets one channel of a pixel format from its mask.
void setChannel(uint32_t mask, Uint32& formatMask, Uint8& shift, Uint8& loss) {
  formatMask = mask;
  shift = maskShift(mask);
  loss = maskLoss(mask);
}

// Fills a 32-bit format from its four masks (red, green, blue, alpha).
void fillFormat(SDL_PixelFormat* format, const uint32_t masks[4]) {
  format->BitsPerPixel = Depth;
  format->BytesPerPixel = Depth / 8;
  setChannel(masks[0], format->Rmask, format->Rshift, format->Rloss);
  setChannel(masks[1], format->Gmask, format->Gshift, format->Gloss);
  setChannel(masks[2], format->Bmask, format->Bshift, format->Bloss);
  setChannel(masks[3], format->Amask, format->Ashift, format->Aloss);
  format->alpha = SDL_ALPHA_OPAQUE;
}

// Allocates a 32-bit surface; pixels null means owned storage, zero-filled on request.
SDL_Surface* makeSurface(int width, int height, void* pixels, int pitch, bool zeroPixels,
                         const uint32_t masks[4]) {
  const size_t owned = pixels == nullptr ? size_t(width) * size_t(height) * 4 : 0;
  auto* block = static_cast<uint8_t*>(std::malloc(PixelOffset + owned));
  if (block == nullptr) return failSurface("out of memory");
  std::memset(block, 0, zeroPixels ? PixelOffset + owned : PixelOffset);
  auto* parts = reinterpret_cast<SurfaceBlock*>(block);
  SDL_Surface* surface = &parts->surface;
  fillFormat(&parts->format, masks);
  surface->format = &parts->format;
  surface->w = width;
  surface->h = height;
  surface->pitch = static_cast<Uint16>(pixels == nullptr ? width * 4 : pitch);
  surface->pixels = pixels != nullptr ? pixels : (owned != 0 ? block + PixelOffset : nullptr);
  surface->flags = pixels != nullptr ? SDL_PREALLOC : SDL_SWSURFACE;
  if (masks[3] != 0) surface->flags |= SDL_SRCALPHA;
  surface->clip_rect.w = static_cast<Uint16>(width);
  surface->clip_rect.h = static_cast<Uint16>(height);
  surface->refcount = 1;
  return surface;
}

// Checks the arguments every surface constructor shares.
bool surfaceArgumentsOk(int width, int height, int depth) {
  const char* problem = nullptr;
  if (depth != Depth) problem = "only 32-bit surfaces are supported";
  if (width < 0 || height < 0 || width > MaxWidth) problem = "bad surface size";
  if (problem != nullptr) fail(problem);
  return problem == nullptr;
}

// The address of row y of a surface.
uint32_t* rowOf(const SDL_Surface* surface, int y) {
  return reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(surface->pixels) +
                                     static_cast<std::ptrdiff_t>(y) * surface->pitch);
}

// Converts one row between two 32-bit formats, channel by channel; a format without
// alpha reads as opaque and writes no alpha bits.
void convertRow(const uint32_t* from, const SDL_PixelFormat* source, uint32_t* to,
                const SDL_PixelFormat* target, int width) {
  for (int x = 0; x < width; ++x) {
    const uint32_t p = from[x];
    const uint32_t r = ((p & source->Rmask) >> source->Rshift) << source->Rloss;
    const uint32_t g = ((p & source->Gmask) >> source->Gshift) << source->Gloss;
    const uint32_t b = ((p & source->Bmask) >> source->Bshift) << source->Bloss;
    const uint32_t a = source->Amask != 0
                           ? ((p & source->Amask) >> source->Ashift) << source->Aloss
                           : 255u;
    to[x] = ((r >> target->Rloss) << target->Rshift) | ((g >> target->Gloss) << target->Gshift) |
            ((b >> target->Bloss) << target->Bshift) |
            (((a >> target->Aloss) << target->Ashift) & target->Amask);
  }
}

// Blends one row of a source with per-pixel alpha over a destination of the same
// colour masks, as a blit with SDL_SRCALPHA does.
void blendRow(const uint32_t* from, const SDL_PixelFormat* source, uint32_t* to,
              const SDL_PixelFormat* target, int width) {
  const uint32_t colour = target->Rmask | target->Gmask | target->Bmask;
  for (int x = 0; x < width; ++x) {
    const uint32_t p = from[x];
    const int32_t alpha = static_cast<int32_t>((p & source->Amask) >> source->Ashift);
    if (alpha == 0) continue;
    if (alpha == 255) {
      to[x] = (to[x] & ~colour) | (p & colour);
      continue;
    }
    uint32_t result = to[x] & ~colour;
    for (const uint32_t mask : {target->Rmask, target->Gmask, target->Bmask}) {
      const int shift = maskShift(mask);
      const int32_t s = static_cast<int32_t>((p & mask) >> shift);
      const int32_t d = static_cast<int32_t>((to[x] & mask) >> shift);
      const int32_t mixed = (((s - d) * alpha + 255) >> 8) + d;
      result |= (static_cast<uint32_t>(mixed) << shift) & mask;
    }
    to[x] = result;
  }
}

// Copies a w x h block between two surfaces, by whole rows when the formats match.
void copyBlock(SDL_Surface* src, int sx, int sy, SDL_Surface* dst, int dx, int dy, int w,
               int h) {
  const SDL_PixelFormat* from = src->format;
  const SDL_PixelFormat* to = dst->format;
  const bool blend = from->Amask != 0 && (src->flags & SDL_SRCALPHA) != 0;
  const bool same = from->Rmask == to->Rmask && from->Gmask == to->Gmask &&
                    from->Bmask == to->Bmask && from->Amask == to->Amask;
  for (int y = 0; y < h; ++y) {
    const uint32_t* in = rowOf(src, sy + y) + sx;
    uint32_t* out = rowOf(dst, dy + y) + dx;
    if (blend && from->Rmask == to->Rmask && from->Gmask == to->Gmask &&
        from->Bmask == to->Bmask) {
      blendRow(in, from, out, to, w);
    } else if (same) {
      std::memmove(out, in, size_t(w) * 4);
    } else {
      convertRow(in, from, out, to, w);
    }
  }
}

// Clips one axis of a blit so that [to, to + length) lies within [toMin, toLimit);
// the start on the other surface moves along with a clipped start.
void clipAxis(int& from, int& to, int& length, int toMin, int toLimit) {
  if (to < toMin) {
    length -= toMin - to;
    from += toMin - to;
    to = toMin;
  }
  if (to + length > toLimit) length = toLimit - to;
}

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

// Plays every buffer that has fallen due by the clock, and any pumped ones, unless the
// device is closed, paused, or blocked by a caller holding the audio lock.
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

// Moves the clock forward, telling the time hook first and playing due audio after.
void advanceTo(uint64_t to) {
  if (to <= state.clock) return;
  if (state.timeHook != nullptr) {
    state.timeHook(static_cast<uint32_t>(state.clock), static_cast<uint32_t>(to),
                   state.timeUser);
  }
  state.clock = to;
  playDueBuffers();
}

// Counts a shown frame, calls the show hook and lets the work time pass.
void markShown() {
  ++state.framesShown;
  if (state.showHook != nullptr) state.showHook(state.screen, state.showUser);
  advanceTo(state.clock + state.workTime);
}

// Whether the event at index i may be delivered now.
bool isDue(size_t i) { return state.clock >= state.events[i].at; }

// Inserts events behind every waiting one due no later than `at`.
void insertTimed(uint64_t at, const SDL_Event* events, const bool* afterPress, int count) {
  size_t i = state.events.size();
  while (i > state.head && state.events[i - 1].at > at) --i;
  for (int k = 0; k < count; ++k) {
    state.events.insert(state.events.begin() + static_cast<std::ptrdiff_t>(i + k),
                        Pending{events[k], at, afterPress[k]});
  }
}

// A key event of the symbol.
SDL_Event keyEvent(Uint8 type, SDLKey symbol, SDLMod modifiers) {
  SDL_Event event{};
  event.key.type = type;
  event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
  event.key.keysym.sym = symbol;
  event.key.keysym.mod = modifiers;
  event.key.keysym.unicode = 0;
  return event;
}

// Whether the audio format is one SDL 1.2 plays.
bool audioFormatOk(Uint16 format) {
  return format == AUDIO_U8 || format == AUDIO_S8 || format == AUDIO_U16LSB ||
         format == AUDIO_S16LSB || format == AUDIO_U16MSB || format == AUDIO_S16MSB;
}

}  // namespace

// Returns the back end to time 0 with nothing open, queued or hooked.
void HEADLESSReset() {
  SDL_CloseAudio();
  std::free(state.screen);
  std::vector<Pending> events = std::move(state.events);
  events.clear();
  state = State{};
  state.events = std::move(events);
}

// The virtual clock in milliseconds, wrapping as SDL's does.
uint32_t HEADLESSTicks() { return static_cast<uint32_t>(state.clock); }

// Virtual milliseconds that pass after every shown frame.
void HEADLESSSetWorkTime(uint32_t milliseconds) { state.workTime = milliseconds; }

// Queues a key-down and its key-up for delivery once the clock reaches at.
void HEADLESSQueueKey(uint32_t at, SDLKey symbol, SDLMod modifiers) {
  const SDL_Event events[2] = {keyEvent(SDL_KEYDOWN, symbol, modifiers),
                               keyEvent(SDL_KEYUP, symbol, modifiers)};
  const bool afterPress[2] = {false, true};
  insertTimed(at, events, afterPress, 2);
}

// Queues a request to close the window.
void HEADLESSQueueQuit(uint32_t at) {
  SDL_Event event{};
  event.type = SDL_QUIT;
  const bool afterPress = false;
  insertTimed(at, &event, &afterPress, 1);
}

// The screen of the open video mode, or null.
SDL_Surface* HEADLESSScreen() { return state.screen; }

// Frames shown so far.
uint64_t HEADLESSFramesShown() { return state.framesShown; }

// Sets (or, with null, clears) the hook called after every shown frame.
void HEADLESSSetShowHook(HEADLESSShowHook hook, void* user) {
  state.showHook = hook;
  state.showUser = user;
}

// Sets (or clears) the hook that gets every played buffer.
void HEADLESSSetAudioHook(HEADLESSAudioHook hook, void* user) {
  state.audioHook = hook;
  state.audioUser = user;
}

// Sets (or clears) the hook called before every move of the clock.
void HEADLESSSetTimeHook(HEADLESSTimeHook hook, void* user) {
  state.timeHook = hook;
  state.timeUser = user;
}

// Plays one more buffer now (after the caller's audio lock is released, if held).
void HEADLESSPumpAudio() {
  if (!state.audio.open || state.audio.paused) return fail("audio is not playing");
  ++state.audio.owed;
  playDueBuffers();
}

// Reports a misuse ("HEADLESS error") when the module's error switch is on.
void HEADLESSError() {
  if (HEADLESS_ERROR_SWITCH) std::fputs("HEADLESS error\n", stdout);
}

// Records the subsystems; nothing else needs starting.
int SDL_Init(Uint32 flags) {
  state.initFlags |= flags & SDL_INIT_EVERYTHING;
  return 0;
}

// The same bookkeeping as SDL_Init.
int SDL_InitSubSystem(Uint32 flags) { return SDL_Init(flags); }

// Closes audio with its subsystem and the screen with video.
void SDL_QuitSubSystem(Uint32 flags) {
  if (flags & SDL_INIT_AUDIO) SDL_CloseAudio();
  if (flags & SDL_INIT_VIDEO) {
    std::free(state.screen);
    state.screen = nullptr;
  }
  state.initFlags &= ~flags;
}

// The subsystems among flags that are running.
Uint32 SDL_WasInit(Uint32 flags) { return state.initFlags & flags; }

// Shuts everything down, as the exit handler does.
void SDL_Quit() { SDL_QuitSubSystem(SDL_INIT_EVERYTHING); }

// Formats the error string that SDL_GetError returns.
void SDL_SetError(const char* fmt, ...) {
  if (fmt == nullptr) return;
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(state.error, sizeof state.error, fmt, args);
  va_end(args);
}

// The reason the last failing call gave.
char* SDL_GetError() { return state.error; }

// Empties the error string.
void SDL_ClearError() { state.error[0] = '\0'; }

// Virtual milliseconds since the back end started.
Uint32 SDL_GetTicks() { return static_cast<Uint32>(state.clock); }

// Lets virtual time pass; due audio buffers play on the way.
void SDL_Delay(Uint32 ms) { advanceTo(state.clock + ms); }

// Opens (or, at the same size, clears and reuses) the in-memory 32-bit screen.
SDL_Surface* SDL_SetVideoMode(int width, int height, int bpp, Uint32 flags) {
  if (width <= 0 || height <= 0 || width > MaxWidth) return failSurface("bad video mode");
  if (bpp != 0 && bpp != Depth) return failSurface("only 32-bit video modes are supported");
  SDL_Surface* screen = state.screen;
  if (screen == nullptr || screen->w != width || screen->h != height) {
    const uint32_t masks[4] = {RedMask, GreenMask, BlueMask, 0};
    screen = makeSurface(width, height, nullptr, 0, true, masks);
    if (screen == nullptr) return nullptr;
    std::free(state.screen);
    state.screen = screen;
  } else {
    std::memset(screen->pixels, 0, size_t(screen->pitch) * size_t(height));
    screen->clip_rect = SDL_Rect{0, 0, static_cast<Uint16>(width), static_cast<Uint16>(height)};
  }
  screen->flags = flags & (SDL_HWSURFACE | SDL_ANYFORMAT | SDL_DOUBLEBUF | SDL_FULLSCREEN);
  state.initFlags |= SDL_INIT_VIDEO;
  return screen;
}

// The screen of the open video mode, or null.
SDL_Surface* SDL_GetVideoSurface() { return state.screen; }

// Keeps copies of the two titles.
void SDL_WM_SetCaption(const char* title, const char* icon) {
  if (title != nullptr) std::snprintf(state.title, sizeof state.title, "%s", title);
  if (icon != nullptr) std::snprintf(state.icon, sizeof state.icon, "%s", icon);
}

// Hands out the two titles last set.
void SDL_WM_GetCaption(char** title, char** icon) {
  if (title != nullptr) *title = state.title;
  if (icon != nullptr) *icon = state.icon;
}

// A new zero-filled 32-bit surface; zero masks mean the screen's.
SDL_Surface* SDL_CreateRGBSurface(Uint32 flags, int width, int height, int depth, Uint32 Rmask,
                                  Uint32 Gmask, Uint32 Bmask, Uint32 Amask) {
  (void)flags;  // every surface lives in memory
  if (!surfaceArgumentsOk(width, height, depth)) return nullptr;
  const bool none = (Rmask | Gmask | Bmask) == 0;
  const uint32_t masks[4] = {none ? RedMask : Rmask, none ? GreenMask : Gmask,
                             none ? BlueMask : Bmask, Amask};
  return makeSurface(width, height, nullptr, 0, true, masks);
}

// A 32-bit surface over the caller's pixels, which it never frees.
SDL_Surface* SDL_CreateRGBSurfaceFrom(void* pixels, int width, int height, int depth, int pitch,
                                      Uint32 Rmask, Uint32 Gmask, Uint32 Bmask, Uint32 Amask) {
  if (pixels == nullptr) return failSurface("no pixels");
  if (!surfaceArgumentsOk(width, height, depth)) return nullptr;
  if (pitch < width * 4 || pitch > 0xFFFF) return failSurface("bad pitch");
  const bool none = (Rmask | Gmask | Bmask) == 0;
  const uint32_t masks[4] = {none ? RedMask : Rmask, none ? GreenMask : Gmask,
                             none ? BlueMask : Bmask, Amask};
  return makeSurface(width, height, pixels, pitch, false, masks);
}

// Frees a surface once its last reference goes; the screen belongs to the video mode.
void SDL_FreeSurface(SDL_Surface* surface) {
  if (surface == nullptr || surface == state.screen) return;
  if (--surface->refcount > 0) return;
  std::free(surface);
}

// Marks the surface locked; a locked surface takes part in no blit.
int SDL_LockSurface(SDL_Surface* surface) {
  if (surface == nullptr) return failStatus("no surface");
  ++surface->locked;
  return 0;
}

// Releases one lock of the surface.
void SDL_UnlockSurface(SDL_Surface* surface) {
  if (surface != nullptr && surface->locked > 0) --surface->locked;
}

// An opaque copy of the surface in the screen's format (no alpha channel).
SDL_Surface* SDL_DisplayFormat(SDL_Surface* surface) {
  if (surface == nullptr || surface->format == nullptr) return failSurface("no surface");
  if (state.screen == nullptr) return failSurface("no video mode has been set");
  const SDL_PixelFormat* format = state.screen->format;
  const uint32_t masks[4] = {format->Rmask, format->Gmask, format->Bmask, 0};
  SDL_Surface* copy =
      makeSurface(surface->w, surface->h, nullptr, 0, surface->pixels == nullptr, masks);
  if (copy == nullptr || surface->pixels == nullptr) return copy;
  const SDL_PixelFormat* from = surface->format;
  const bool sameColour = from->Rmask == masks[0] && from->Gmask == masks[1] &&
                          from->Bmask == masks[2];
  const uint32_t colour = masks[0] | masks[1] | masks[2];
  // The sizes in locals: the rows may alias the surface records as far as the
  // compiler knows, and re-reading the width every pixel keeps the loop scalar.
  const int width = surface->w;
  const int height = surface->h;
  for (int y = 0; y < height; ++y) {
    const uint32_t* in = rowOf(surface, y);
    uint32_t* out = rowOf(copy, y);
    if (!sameColour) {
      convertRow(in, from, out, copy->format, width);
      continue;
    }
    for (int x = 0; x < width; ++x) out[x] = in[x] & colour;
  }
  return copy;
}

// Copies src (or its srcrect part) to dst at dstrect's corner (0, 0 when null),
// clipped to both surfaces; dstrect receives the part actually drawn.
int SDL_UpperBlit(SDL_Surface* src, SDL_Rect* srcrect, SDL_Surface* dst, SDL_Rect* dstrect) {
  if (src == nullptr || dst == nullptr) return failStatus("blit of a null surface");
  if (src->locked || dst->locked) return failStatus("surfaces must not be locked during blit");
  SDL_Rect whole{0, 0, 0, 0};
  if (dstrect == nullptr) dstrect = &whole;
  int sx = 0, sy = 0, w = src->w, h = src->h;
  int dx = dstrect->x, dy = dstrect->y;
  if (srcrect != nullptr) {
    sx = srcrect->x, sy = srcrect->y, w = srcrect->w, h = srcrect->h;
    clipAxis(dx, sx, w, 0, src->w);
    clipAxis(dy, sy, h, 0, src->h);
  }
  const SDL_Rect& clip = dst->clip_rect;
  clipAxis(sx, dx, w, clip.x, clip.x + clip.w);
  clipAxis(sy, dy, h, clip.y, clip.y + clip.h);
  dstrect->x = static_cast<Sint16>(dx), dstrect->y = static_cast<Sint16>(dy);
  if (w <= 0 || h <= 0) {
    dstrect->w = dstrect->h = 0;
    return 0;
  }
  dstrect->w = static_cast<Uint16>(w), dstrect->h = static_cast<Uint16>(h);
  if (src->pixels != nullptr && dst->pixels != nullptr) copyBlock(src, sx, sy, dst, dx, dy, w, h);
  return 0;
}

// Copies an already clipped block.
int SDL_LowerBlit(SDL_Surface* src, SDL_Rect* srcrect, SDL_Surface* dst, SDL_Rect* dstrect) {
  if (src == nullptr || dst == nullptr) return failStatus("blit of a null surface");
  if (srcrect == nullptr || dstrect == nullptr) return failStatus("blit without rectangles");
  copyBlock(src, srcrect->x, srcrect->y, dst, dstrect->x, dstrect->y, srcrect->w, srcrect->h);
  return 0;
}

// Shows the screen: every update of it counts as one shown frame.
void SDL_UpdateRect(SDL_Surface* screen, Sint32 x, Sint32 y, Uint32 w, Uint32 h) {
  (void)x, (void)y, (void)w, (void)h;  // the whole picture is always at hand
  if (screen == nullptr || screen != state.screen) return fail("update of a non-screen");
  markShown();
}

// Shows the screen once, whatever the rectangles.
void SDL_UpdateRects(SDL_Surface* screen, int numrects, SDL_Rect* rects) {
  (void)numrects, (void)rects;
  SDL_UpdateRect(screen, 0, 0, 0, 0);
}

// Shows the screen, as a double-buffered mode does.
int SDL_Flip(SDL_Surface* screen) {
  if (screen == nullptr || screen != state.screen) return failStatus("flip of a non-screen");
  markShown();
  return 0;
}

// Hands out the events that are due, in queue order.
int SDL_PollEvent(SDL_Event* event) {
  if (state.head >= state.events.size() || !isDue(state.head)) return 0;
  if (event == nullptr) return 1;
  *event = state.events[state.head].event;
  ++state.head;
  if (state.head < state.events.size() && state.events[state.head].afterPress) {
    Pending& release = state.events[state.head];
    if (release.at <= state.clock) release.at = state.clock + 1;
  }
  if (state.head == state.events.size()) {
    state.events.clear();
    state.head = 0;
  }
  return 1;
}

// Queues the event for delivery now, behind the events already due (a release
// that will be held after its press counts as not due).
int SDL_PushEvent(SDL_Event* event) {
  if (event == nullptr) return failStatus("push of a null event");
  size_t i = state.head;
  while (i < state.events.size() && isDue(i) && !state.events[i].afterPress) ++i;
  state.events.insert(state.events.begin() + static_cast<std::ptrdiff_t>(i),
                      Pending{*event, state.clock, false});
  return 0;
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

// The audio lock: while held, due buffers wait; they play when it is released.
void SDL_LockAudio() { ++state.audio.lockDepth; }

// Releases the lock once; the last release plays what fell due meanwhile.
void SDL_UnlockAudio() {
  if (state.audio.lockDepth > 0) --state.audio.lockDepth;
  playDueBuffers();
}

// Stops the device; nothing more is played.
void SDL_CloseAudio() {
  std::free(state.audio.buffer);
  state.audio = Audio{};
}
