// The headless video mode: an in-memory 32-bit screen, the window titles, and the
// calls that show the screen (each one counts as a shown frame).

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "headless/state.h"

using headless::state;

// Opens (or, at the same size, clears and reuses) the screen.
SDL_Surface* SDL_SetVideoMode(int width, int height, int bpp, Uint32 flags) {
  using namespace headless;
  if (width <= 0 || height <= 0 || width > maxWidth) return failSurface("bad video mode");
  if (bpp != 0 && bpp != supportedDepth) return failSurface("only 32-bit video modes are supported");
  SDL_Surface* screen = state.screen;
  if (screen == nullptr || screen->w != width || screen->h != height) {
    const uint32_t masks[4] = {redMask, greenMask, blueMask, 0};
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

SDL_Surface* SDL_GetVideoSurface() { return state.screen; }

// Keeps copies of the two titles.
void SDL_WM_SetCaption(const char* title, const char* icon) {
  if (title != nullptr) std::snprintf(state.title, sizeof state.title, "%s", title);
  if (icon != nullptr) std::snprintf(state.icon, sizeof state.icon, "%s", icon);
}

void SDL_WM_GetCaption(char** title, char** icon) {
  if (title != nullptr) *title = state.title;
  if (icon != nullptr) *icon = state.icon;
}

// The whole picture is always at hand, so the rectangle does not matter.
void SDL_UpdateRect(SDL_Surface* screen, Sint32 x, Sint32 y, Uint32 w, Uint32 h) {
  (void)x, (void)y, (void)w, (void)h;
  if (screen == nullptr || screen != state.screen) return headless::fail("update of a non-screen");
  headless::markShown();
}

int SDL_Flip(SDL_Surface* screen) {
  if (screen == nullptr || screen != state.screen) {
    return headless::failStatus("flip of a non-screen");
  }
  headless::markShown();
  return 0;
}
