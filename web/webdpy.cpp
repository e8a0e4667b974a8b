// SDLDPY in the browser: the same display interface over Emscripten's SDL, whose
// screen surface is the page's canvas. A frame is written straight into the locked
// screen surface, whose bytes are in R, G, B, A order with the alpha shown, and
// unlocking it puts the picture on the canvas.

#include "platform/sdldpy.h"

#include <SDL.h>
#include <emscripten.h>

#include "foundation/report.h"
#include "imaging/img.h"
#include "platform/dpyrecord.h"
#include "web/webclock.h"

namespace {

constexpr int startSize = 256;
constexpr const char* caption = "VELK7130";

using velk::dpyrecord::instance;
SDL_Surface* screen = nullptr;  // belongs to SDL, replaced by every new mode

// The screen keeps its own buffer between frames and is written whole, so it needs
// neither the canvas copied back on every lock nor its alpha forced afterwards.
EM_JS(void, webFastScreen, (), {
  SDL.defaults.copyOnLock = false;
  SDL.defaults.discardOnLock = true;
  SDL.defaults.opaqueFrontBuffer = false;
});

// Tells the page that a frame is on the canvas.
EM_JS(void, webFrameShown, (), {
  if (Module.velk && Module.velk.onFrame) Module.velk.onFrame();
});

// 0x00RRGGBB to the canvas's R, G, B, A bytes, opaque.
constexpr uint32_t canvasPixel(uint32_t pixel) {
  return 0xFF000000u | ((pixel & 0xFFu) << 16) | (pixel & 0xFF00u) | ((pixel >> 16) & 0xFFu);
}
static_assert(canvasPixel(0x00112233u) == 0xFF332211u);

// Copies the top-left w x h pixels of the image into the screen; false when the
// surface cannot be locked.
bool writeImage(const IMG* image, int w, int h) {
  if (SDL_LockSurface(screen) != 0) return false;
  auto* rows = static_cast<uint8_t*>(screen->pixels);
  for (int y = 0; y < h; ++y) {
    const uint32_t* from = image->pixels + static_cast<size_t>(y) * image->width;
    auto* to = reinterpret_cast<uint32_t*>(rows + static_cast<size_t>(y) * screen->pitch);
    for (int x = 0; x < w; ++x) to[x] = canvasPixel(from[x]);
  }
  SDL_UnlockSurface(screen);
  return true;
}

// The part of the image that fits the mode, through w and h; false when the image
// cannot be shown at all (and a misuse has been reported when it is one).
bool shownPart(const SDLDPY* display, const IMG* image, int& w, int& h) {
  return velk::dpyrecord::shownPart(display, image, screen != nullptr, w, h);
}

}  // namespace

// Creates the instance and opens the 256 x 256 mode; a second call returns the first.
SDLDPY* SDLDPYNew() {
  if (!velk::dpyrecord::make()) return instance;  // the first display, or null
  webFastScreen();
  SDLDPYSetMode(instance, startSize, startSize);
  return instance;
}

// The page's own button and the browser's F11 make the page full screen: a browser
// grants that only on a click or key, never to the show.
void SDLDPYSetFullScreen(bool) {}

// Sizes the canvas; a failed mode leaves the record as it was and nothing shown.
void SDLDPYSetMode(SDLDPY* display, int width, int height) {
  if (display == nullptr) { SDLDPYError(); return; }
  if (width < 0 || height < 0) { SDLDPYError(); return; }
  screen = SDL_SetVideoMode(width, height, 32, SDL_SWSURFACE);
  if (screen == nullptr) { SDLDPYError(); return; }
  SDL_WM_SetCaption(caption, caption);
  velk::dpyrecord::recordMode(display, width, height, screen->format->BitsPerPixel);
}

// Shows the image's top-left part that fits the mode, then lets the browser paint.
void SDLDPYShowIMG(SDLDPY* display, IMG* image) {
  int w = 0;
  int h = 0;
  if (!shownPart(display, image, w, h)) return;
  if (!writeImage(image, w, h)) { SDLDPYError(); return; }
  SDL_Flip(screen);
  webFrameShown();
  WEBClockFrameShown();
}

// The canvas's channels are in another order, so a frame is always drawn into its image.
IMG* SDLDPYTarget(SDLDPY*, IMG* image) {
  return image;
}

// A frame is written straight into the screen, so there is nothing to make ahead.
void SDLDPYAttachIMG(SDLDPY* display, IMG* image) {
  int w = 0;
  int h = 0;
  shownPart(display, image, w, h);
}

// Frees the record; freeing the instance also lets go of the screen.
void SDLDPYFree(SDLDPY** display) {
  if (velk::dpyrecord::release(display)) screen = nullptr;
}

SDLDPY* SDLDPYInstance() {
  return instance;
}

// Prints the module's error line when its switch is on.
void SDLDPYError() {
  velk::report(velk::Switch::Off, "SDLDPY error\n");
}
