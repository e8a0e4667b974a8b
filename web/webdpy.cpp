// SDLDPY in the browser: the same display interface over Emscripten's SDL, whose
// screen surface is the page's canvas. A frame is written straight into the locked
// screen surface, whose bytes are in R, G, B, A order with the alpha shown, and
// unlocking it puts the picture on the canvas.

#include "platform/sdldpy.h"

#include <cstdio>
#include <cstdlib>

#include <SDL.h>
#include <emscripten.h>

#include "imaging/img.h"
#include "web/webclock.h"

#ifndef SDLDPY_ERROR_SWITCH
#define SDLDPY_ERROR_SWITCH 0
#endif

namespace {

constexpr int startSize = 256;
constexpr const char* caption = "VELK7130";

SDLDPY* instance = nullptr;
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

}  // namespace

// Creates the instance and opens the 256 x 256 mode; a second call returns the first.
SDLDPY* SDLDPYNew() {
  if (instance != nullptr) { SDLDPYError(); return instance; }
  auto* display = static_cast<SDLDPY*>(std::calloc(1, sizeof(SDLDPY)));
  if (display == nullptr) { SDLDPYError(); return nullptr; }
  instance = display;
  webFastScreen();
  SDLDPYSetMode(display, startSize, startSize);
  return display;
}

// Sizes the canvas; a failed mode leaves the record as it was and nothing shown.
void SDLDPYSetMode(SDLDPY* display, int width, int height) {
  if (display == nullptr) { SDLDPYError(); return; }
  if (width < 0 || height < 0) { SDLDPYError(); return; }
  screen = SDL_SetVideoMode(width, height, 32, SDLDPYVideoFlags);
  if (screen == nullptr) { SDLDPYError(); return; }
  SDL_WM_SetCaption(caption, caption);
  display->width = width;
  display->height = height;
  display->depth = screen->format->BitsPerPixel;
}

// Shows the image's top-left part that fits the mode, then lets the browser paint.
void SDLDPYShowIMG(SDLDPY* display, IMG* image) {
  if (display == nullptr || display != instance) { SDLDPYError(); return; }
  if (image == nullptr || image->pixels == nullptr) { SDLDPYError(); return; }
  if (screen == nullptr) return;
  const int w = image->width < display->width ? image->width : display->width;
  const int h = image->height < display->height ? image->height : display->height;
  if (w <= 0 || h <= 0) return;
  if (!writeImage(image, w, h)) { SDLDPYError(); return; }
  SDL_Flip(screen);
  webFrameShown();
  WEBClockFrameShown();
}

// Frees the record; freeing the instance also lets go of the screen.
void SDLDPYFree(SDLDPY** display) {
  if (display == nullptr || *display == nullptr) { SDLDPYError(); return; }
  if (*display == instance) {
    screen = nullptr;
    instance = nullptr;
  }
  std::free(*display);
  *display = nullptr;
}

SDLDPY* SDLDPYInstance() {
  return instance;
}

// Prints the module's error line when its switch is on.
void SDLDPYError() {
  if (SDLDPY_ERROR_SWITCH) std::fputs("SDLDPY error\n", stdout);
}
