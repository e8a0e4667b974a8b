// Surfaces of the headless back end: creation over owned or borrowed pixels,
// reference-counted freeing, locks, and the copy in the screen's format.

#include <array>
#include <cstdlib>
#include <cstring>

#include "headless/state.h"

namespace headless {
namespace {

// Owned pixels start on a page, as the show's images do, so that no whole-frame
// copy between them and an image falls into a slow case of the cache.
constexpr size_t pixelAlignment = 4096;

// A surface, its pixel format and (unless the caller supplied them) its pixels share
// one allocation, so freeing never depends on where `pixels` points by then.
struct SurfaceBlock {
  SDL_Surface surface;
  SDL_PixelFormat format;
};
constexpr size_t pixelOffset =
    (sizeof(SurfaceBlock) + pixelAlignment - 1) / pixelAlignment * pixelAlignment;

// Checks the arguments every surface constructor shares.
bool surfaceArgumentsOk(int width, int height, int depth) {
  const char* problem = nullptr;
  if (depth != supportedDepth) problem = "only 32-bit surfaces are supported";
  if (width < 0 || height < 0 || width > maxWidth) problem = "bad surface size";
  if (problem != nullptr) fail(problem);
  return problem == nullptr;
}

using Masks = std::array<uint32_t, 4>;

// The masks a constructor was given; no colour masks at all mean the screen's.
Masks chosenMasks(uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha) {
  if ((red | green | blue) == 0) return {redMask, greenMask, blueMask, alpha};
  return {red, green, blue, alpha};
}

}  // namespace

SDL_Surface* makeSurface(int width, int height, void* pixels, int pitch, bool zeroPixels,
                         const uint32_t masks[4]) {
  const size_t owned = pixels == nullptr ? size_t(width) * size_t(height) * 4 : 0;
  const size_t bytes = owned == 0 ? sizeof(SurfaceBlock)
                                  : (pixelOffset + owned + pixelAlignment - 1) / pixelAlignment * pixelAlignment;
  auto* block = static_cast<uint8_t*>(owned == 0 ? std::malloc(bytes) : std::aligned_alloc(pixelAlignment, bytes));
  if (block == nullptr) return failSurface("out of memory");
  std::memset(block, 0, zeroPixels || owned == 0 ? bytes : pixelOffset);
  auto* parts = reinterpret_cast<SurfaceBlock*>(block);
  SDL_Surface* surface = &parts->surface;
  fillFormat(&parts->format, masks);
  surface->format = &parts->format;
  surface->w = width;
  surface->h = height;
  surface->pitch = static_cast<Uint16>(pixels == nullptr ? width * 4 : pitch);
  surface->pixels = pixels != nullptr ? pixels : (owned != 0 ? block + pixelOffset : nullptr);
  surface->flags = pixels != nullptr ? SDL_PREALLOC : SDL_SWSURFACE;
  if (masks[3] != 0) surface->flags |= SDL_SRCALPHA;
  surface->clip_rect.w = static_cast<Uint16>(width);
  surface->clip_rect.h = static_cast<Uint16>(height);
  surface->refcount = 1;
  return surface;
}

}  // namespace headless

using namespace headless;

// Every surface lives in memory, so the flags do not matter; zero masks mean the
// screen's format.
SDL_Surface* SDL_CreateRGBSurface(Uint32 flags, int width, int height, int depth, Uint32 Rmask,
                                  Uint32 Gmask, Uint32 Bmask, Uint32 Amask) {
  (void)flags;
  if (!surfaceArgumentsOk(width, height, depth)) return nullptr;
  const Masks masks = chosenMasks(Rmask, Gmask, Bmask, Amask);
  return makeSurface(width, height, nullptr, 0, true, masks.data());
}

// The surface borrows the caller's pixels and never frees them.
SDL_Surface* SDL_CreateRGBSurfaceFrom(void* pixels, int width, int height, int depth, int pitch,
                                      Uint32 Rmask, Uint32 Gmask, Uint32 Bmask, Uint32 Amask) {
  if (pixels == nullptr) return failSurface("no pixels");
  if (!surfaceArgumentsOk(width, height, depth)) return nullptr;
  if (pitch < width * 4 || pitch > 0xFFFF) return failSurface("bad pitch");
  const Masks masks = chosenMasks(Rmask, Gmask, Bmask, Amask);
  return makeSurface(width, height, pixels, pitch, false, masks.data());
}

// The screen belongs to the video mode and is never freed here.
void SDL_FreeSurface(SDL_Surface* surface) {
  if (surface == nullptr || surface == state.screen) return;
  if (--surface->refcount > 0) return;
  std::free(surface);
}

// A locked surface takes part in no blit.
int SDL_LockSurface(SDL_Surface* surface) {
  if (surface == nullptr) return failStatus("no surface");
  ++surface->locked;
  return 0;
}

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
