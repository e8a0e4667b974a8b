// SDLDPY: the one display of the process over SDL's video mode. A frame is shown
// through a surface laid over the image's own pixels, made the first time that
// image is shown (or when it is attached) and kept until the mode changes, so a
// frame allocates nothing. The surface has the screen's colour masks and no
// alpha, so on the usual 32-bit screen the blit is a copy of rows. A frame can
// also be drawn straight into the screen when the screen's pixels are laid out
// as an image's, which saves that copy.

#include "platform/sdldpy.h"

#include <cstdio>

#include <SDL.h>

#include "foundation/report.h"
#include "imaging/img.h"
#include "platform/dpyrecord.h"

namespace {

constexpr int startSize = 256;
constexpr const char* caption = "VELK7130";
constexpr uint32_t redMask = 0x00FF0000u;
constexpr uint32_t greenMask = 0x0000FF00u;
constexpr uint32_t blueMask = 0x000000FFu;
// A surface's row length is 16 bits wide, which bounds the rows it can lay over.
constexpr int32_t widestImage = 0xFFFF / 4;
// The show shows three images (the frame and the two work images); a fourth slot
// leaves room for one more before the oldest view is replaced.
constexpr int viewSlots = 4;

// A surface over the top-left width x height pixels of one image buffer.
struct View {
  const uint32_t* pixels;
  int32_t pitch;  // the image's row length in pixels
  int width;
  int height;
  SDL_Surface* surface;
};

// The video-mode flags of the two programs: only the full-screen one adds SDL_FULLSCREEN.
constexpr uint32_t windowFlags = SDL_ANYFORMAT | SDL_HWSURFACE;
constexpr uint32_t fullScreenFlags = windowFlags | SDL_FULLSCREEN;

using velk::dpyrecord::instance;
uint32_t videoFlags = windowFlags;
SDL_Surface* screen = nullptr;  // belongs to SDL, replaced by every new mode
bool doubleBuffered = false;
View views[viewSlots] = {};
int nextSlot = 0;  // the slot a new view takes, oldest first
// The screen's pixels as an image, from SDLDPYTarget until they are shown; no
// pixels otherwise.
IMG screenImage = {};

// Frees every view and forgets the screen's pixels; a new mode may have another
// size or format.
void dropViews() {
  for (View& view : views) {
    if (view.surface != nullptr) SDL_FreeSurface(view.surface);
    view = View{};
  }
  nextSlot = 0;
  screenImage = IMG{};
}

// The view of the image's top-left w x h pixels, made when there is none; null
// when SDL cannot make it. The top byte of a pixel is padding to the surface.
SDL_Surface* viewOf(IMG* image, int w, int h) {
  for (const View& view : views) {
    if (view.surface != nullptr && view.pixels == image->pixels && view.pitch == image->width &&
        view.width == w && view.height == h)
      return view.surface;
  }
  SDL_Surface* surface = SDL_CreateRGBSurfaceFrom(image->pixels, w, h, 32, image->width * 4,
                                                  redMask, greenMask, blueMask, 0);
  if (surface == nullptr) return nullptr;
  View& slot = views[nextSlot];
  if (slot.surface != nullptr) SDL_FreeSurface(slot.surface);
  slot = View{image->pixels, image->width, w, h, surface};
  nextSlot = (nextSlot + 1) % viewSlots;
  return surface;
}

// The part of the image that fits the mode and a surface can lay over, through w
// and h; false when the image cannot be shown at all (and a misuse has been reported
// when it is one).
bool shownPart(const SDLDPY* display, const IMG* image, int& w, int& h) {
  if (image != nullptr && image->width > widestImage) { SDLDPYError(); return false; }
  return velk::dpyrecord::shownPart(display, image, screen != nullptr, w, h);
}

}  // namespace

SDLDPY* SDLDPYNew() {
  if (!velk::dpyrecord::make()) return instance;  // the first display, or null
  SDLDPYSetMode(instance, startSize, startSize);
  return instance;
}

void SDLDPYSetFullScreen(bool fullScreen) {
  videoFlags = fullScreen ? fullScreenFlags : windowFlags;
}

// Opens a video mode at the desktop's depth; a failed one leaves the record as it
// was and nothing shown until a mode opens again.
void SDLDPYSetMode(SDLDPY* display, int width, int height) {
  if (display == nullptr) { SDLDPYError(); return; }
  if (width < 0 || height < 0) { SDLDPYError(); return; }
  dropViews();
  screen = SDL_SetVideoMode(width, height, 0, videoFlags);
  if (screen == nullptr) { SDLDPYError(); return; }
  SDL_WM_SetCaption(caption, caption);
  velk::dpyrecord::recordMode(display, width, height, screen->format->BitsPerPixel);
  doubleBuffered = (screen->flags & SDL_DOUBLEBUF) != 0;
}

// The screen, locked where SDL asks for it, when its pixels can stand for the image:
// 32 bits in the images' colour order, rows end to end, the mode's size the image's.
IMG* SDLDPYTarget(SDLDPY* display, IMG* image) {
  if (display != instance || screen == nullptr || image == nullptr || screenImage.pixels != nullptr) return image;
  const SDL_PixelFormat* format = screen->format;
  if (screen->w != image->width || screen->h != image->height || screen->pitch != image->width * 4 ||
      format->BitsPerPixel != 32 || format->Rmask != redMask || format->Gmask != greenMask ||
      format->Bmask != blueMask)
    return image;
  if (SDL_MUSTLOCK(screen) && SDL_LockSurface(screen) != 0) return image;
  screenImage = IMG{image->width, image->height, static_cast<uint32_t*>(screen->pixels)};
  return &screenImage;
}

// Shows the image's top-left part that fits the mode and brings it to the screen.
void SDLDPYShowIMG(SDLDPY* display, IMG* image) {
  int w = 0;
  int h = 0;
  if (!shownPart(display, image, w, h)) return;
  if (image == &screenImage) {
    if (SDL_MUSTLOCK(screen)) SDL_UnlockSurface(screen);
    screenImage.pixels = nullptr;
  } else {
    SDL_Surface* view = viewOf(image, w, h);
    if (view == nullptr || SDL_UpperBlit(view, nullptr, screen, nullptr) != 0) { SDLDPYError(); return; }
  }
  if (doubleBuffered) SDL_Flip(screen);
  else SDL_UpdateRect(screen, 0, 0, 0, 0);
}

// Makes the image's view now, so that its first showing allocates nothing.
void SDLDPYAttachIMG(SDLDPY* display, IMG* image) {
  int w = 0;
  int h = 0;
  if (!shownPart(display, image, w, h)) return;
  if (viewOf(image, w, h) == nullptr) SDLDPYError();
}

// Frees the record; freeing the instance also lets go of the screen.
void SDLDPYFree(SDLDPY** display) {
  if (!velk::dpyrecord::release(display)) return;
  dropViews();
  SDL_FreeSurface(screen);
  screen = nullptr;
  doubleBuffered = false;
}

SDLDPY* SDLDPYInstance() {
  return instance;
}

void SDLDPYError() {
  velk::report(velk::Switch::Off, "SDLDPY error\n");
}
