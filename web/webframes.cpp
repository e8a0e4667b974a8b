// WEBFRAMES: the picture on the canvas, for the page to keep. The screen surface's
// pixels, R, G, B, A bytes in the show's memory, hold the frame shown last until the
// next one is written, so the page copies an output frame from there when it falls due.

#include <cstdint>

#include <SDL.h>
#include <emscripten.h>

#include "show/demo.h"

// The address of the screen's 256 x 256 RGBA pixels, rows end to end, or 0 while there
// is no such screen.
extern "C" EMSCRIPTEN_KEEPALIVE uintptr_t WEBScreenPixels() {
  const SDL_Surface* screen = SDL_GetVideoSurface();
  if (screen == nullptr || screen->pixels == nullptr || screen->w != DemoWidth ||
      screen->h != DemoHeight || screen->pitch != DemoWidth * 4) {
    return 0;
  }
  return reinterpret_cast<uintptr_t>(screen->pixels);
}
