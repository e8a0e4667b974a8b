// SDLDPY: the one display of the process over SDL's video mode. A frame is shown
// through a temporary 32-bit surface laid over the image's own pixels, converted
// to the screen's format and blitted to the top-left corner of the screen.

#include "platform/sdldpy.h"

#include <cstdio>
#include <cstdlib>

#include <SDL.h>

#include "imaging/img.h"
#include "foundation/report.h"

namespace {

constexpr int startSize = 256;
constexpr const char* caption = "VELK7130";
constexpr uint32_t redMask = 0x00FF0000u;
constexpr uint32_t greenMask = 0x0000FF00u;
constexpr uint32_t blueMask = 0x000000FFu;
constexpr uint32_t alphaMask = 0xFF000000u;
// A surface's row length is 16 bits wide, which bounds the rows it can lay over.
constexpr int32_t widestImage = 0xFFFF / 4;

// The video-mode flags of the two programs: only the full-screen one adds SDL_FULLSCREEN.
constexpr uint32_t windowFlags = SDL_ANYFORMAT | SDL_HWSURFACE;
constexpr uint32_t fullScreenFlags = windowFlags | SDL_FULLSCREEN;

SDLDPY* instance = nullptr;
uint32_t videoFlags = windowFlags;
SDL_Surface* screen = nullptr;  // belongs to SDL, replaced by every new mode
bool doubleBuffered = false;

// Blits the top-left w x h pixels of the image to the screen, rows read at the
// image's own length. The screen-format copy drops the alpha mask, so the blit
// copies and the top byte of the image plays no part; false when SDL fails.
bool blitImage(IMG* image, int w, int h) {
  SDL_Surface* frame = SDL_CreateRGBSurfaceFrom(image->pixels, w, h, 32, image->width * 4,
                                                redMask, greenMask, blueMask, alphaMask);
  if (frame == nullptr) return false;
  SDL_Surface* converted = SDL_DisplayFormat(frame);
  if (converted != nullptr) SDL_UpperBlit(converted, nullptr, screen, nullptr);
  frame->pixels = nullptr;  // the image keeps its buffer
  SDL_FreeSurface(frame);
  if (converted == nullptr) return false;
  SDL_FreeSurface(converted);
  return true;
}

}  // namespace

// Creates the instance and opens the 256 x 256 mode; a second call returns the first.
SDLDPY* SDLDPYNew() {
  if (instance != nullptr) { SDLDPYError(); return instance; }
  auto* display = static_cast<SDLDPY*>(std::calloc(1, sizeof(SDLDPY)));
  if (display == nullptr) { SDLDPYError(); return nullptr; }
  instance = display;
  SDLDPYSetMode(display, startSize, startSize);
  return display;
}

void SDLDPYSetFullScreen(bool fullScreen) {
  videoFlags = fullScreen ? fullScreenFlags : windowFlags;
}

// Opens a video mode at the desktop's depth; a failed one leaves the record as it
// was and nothing shown until a mode opens again.
void SDLDPYSetMode(SDLDPY* display, int width, int height) {
  if (display == nullptr) { SDLDPYError(); return; }
  if (width < 0 || height < 0) { SDLDPYError(); return; }
  screen = SDL_SetVideoMode(width, height, 0, videoFlags);
  if (screen == nullptr) { SDLDPYError(); return; }
  SDL_WM_SetCaption(caption, caption);
  display->width = width;
  display->height = height;
  display->depth = screen->format->BitsPerPixel;
  doubleBuffered = (screen->flags & SDL_DOUBLEBUF) != 0;
}

// Shows the image's top-left part that fits the mode and brings it to the screen.
void SDLDPYShowIMG(SDLDPY* display, IMG* image) {
  if (display == nullptr || display != instance) { SDLDPYError(); return; }
  if (image == nullptr || image->pixels == nullptr) { SDLDPYError(); return; }
  if (image->width > widestImage) { SDLDPYError(); return; }
  if (screen == nullptr) return;
  const int w = image->width < display->width ? image->width : display->width;
  const int h = image->height < display->height ? image->height : display->height;
  if (w <= 0 || h <= 0) return;
  if (!blitImage(image, w, h)) { SDLDPYError(); return; }
  if (doubleBuffered) SDL_Flip(screen);
  else SDL_UpdateRect(screen, 0, 0, 0, 0);
}

// Frees the record; freeing the instance also lets go of the screen.
void SDLDPYFree(SDLDPY** display) {
  if (display == nullptr || *display == nullptr) { SDLDPYError(); return; }
  if (*display == instance) {
    SDL_FreeSurface(screen);
    screen = nullptr;
    doubleBuffered = false;
    instance = nullptr;
  }
  std::free(*display);
  *display = nullptr;
}

// Returns the instance, null while none exists.
SDLDPY* SDLDPYInstance() {
  return instance;
}

// Prints the module's error line when its switch is on.
void SDLDPYError() {
  velk::report(velk::Switch::Off, "SDLDPY error\n");
}
