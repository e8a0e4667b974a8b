// Small fixtures shared by the test suites: an image that frees itself, a line-font
// writer with its own font and target, the set of lit pixels of an image, and a key
// press for the show's next key poll.
#pragma once

#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include <SDL.h>

#include "foundation/list.h"
#include "imaging/img.h"
#include "vector/lfont.h"
#include "vector/obj2d.h"

namespace fixtures {

// An image of the given size that frees itself.
struct Image {
  IMG* img = nullptr;
  Image(int32_t width, int32_t height) {
    img = IMGNew();
    if (img != nullptr) IMGResize(img, width, height);
  }
  ~Image() {
    if (img != nullptr) IMGFree(&img);
  }
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;
};

// A line-font writer drawing the glyphs of its own font into its own image; frees
// the writer, the font (a list of objects, as the parser makes) and the image.
struct Writer {
  LIST* font;
  Image image;
  LFONT* writer;
  Writer(LIST* glyphs, int32_t width, int32_t height)
      : font(glyphs), image(width, height), writer(LFONTNew()) {
    if (writer == nullptr) return;
    writer->glyphs = font;
    writer->target = image.img;
  }
  ~Writer() {
    if (writer != nullptr) LFONTFree(&writer);
    if (font != nullptr) OBJ2DFreeParsed(&font);
  }
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;
};

using Pixels = std::set<std::pair<int32_t, int32_t>>;  // (x, y)

// Every pixel that is not black.
inline Pixels lit(const IMG* image) {
  Pixels pixels;
  for (int32_t y = 0; y < image->height; ++y)
    for (int32_t x = 0; x < image->width; ++x)
      if (IMGGetPixel(image, x, y) != 0) pixels.insert({x, y});
  return pixels;
}

// Fills every pixel with a value of the generator given.
inline void fillRandom(IMG* image, uint32_t (*pixel)()) {
  for (int32_t y = 0; y < image->height; ++y)
    for (int32_t x = 0; x < image->width; ++x) IMGPutPixel(image, x, y, pixel());
}

// The whole pixel buffer, row by row.
inline std::vector<uint32_t> pixelsOf(const IMG* image) {
  return std::vector<uint32_t>(image->pixels, image->pixels + image->width * image->height);
}

// Presses a key (a key-down on SDL's queue) so that the next key poll sees it.
inline void pressKey(SDLKey key) {
  SDL_Event down = {};
  down.type = SDL_KEYDOWN;
  down.key.type = SDL_KEYDOWN;
  down.key.state = SDL_PRESSED;
  down.key.keysym.sym = key;
  SDL_PushEvent(&down);
}

}  // namespace fixtures
