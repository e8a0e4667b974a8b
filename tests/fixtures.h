// Small fixtures shared by the test suites: an image that frees itself, a line-font
// writer with its own font and target, the set of lit pixels of an image and a small
// picture of rows of '.' and '#' to compare it with, a segment's ends and colours as
// values, and a key press for the show's next key poll.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <string>
#include <set>
#include <utility>
#include <vector>

#include <SDL.h>

#include "foundation/list.h"
#include "foundation/random.h"
#include "imaging/img.h"
#include "vector/lfont.h"
#include "vector/obj2d.h"
#include "vector/seg2d.h"
#include "vector/vec2d.h"

namespace fixtures {

// An image of the given size, every pixel the given colour, that frees itself.
struct Image {
  IMG* img = nullptr;
  Image(int32_t width, int32_t height, uint32_t color = 0) {
    img = IMGNew();
    if (img != nullptr) IMGResize(img, width, height);
    if (img == nullptr || img->pixels == nullptr) return;
    for (int32_t i = 0; i < width * height; ++i) img->pixels[i] = color;
  }
  ~Image() {
    if (img != nullptr) IMGFree(&img);
  }
  operator IMG*() const { return img; }  // passes for the image it holds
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

// The pixels marked '#' in rows of '.' and '#', the first row's first mark at
// (left, top): a few lit pixels drawn as they lie in the image.
inline Pixels picture(std::initializer_list<const char*> rows, int32_t left = 0, int32_t top = 0) {
  Pixels pixels;
  int32_t y = top;
  for (const std::string row : rows) {
    for (size_t x = 0; x < row.size(); ++x)
      if (row[x] == '#') pixels.insert({left + int32_t(x), y});
    ++y;
  }
  return pixels;
}

// A segment's ends as one value, so that one assertion names all four coordinates.
struct Ends {
  int32_t x0, y0, x1, y1;
  bool operator==(const Ends&) const = default;
};
inline std::ostream& operator<<(std::ostream& out, const Ends& e) {
  return out << "(" << e.x0 << ", " << e.y0 << ")-(" << e.x1 << ", " << e.y1 << ")";
}
inline Ends endsOf(const SEG2D* segment) {
  return {segment->start->x, segment->start->y, segment->end->x, segment->end->y};
}
// The colours of its start and end.
inline std::pair<uint32_t, uint32_t> colorsOf(const SEG2D* segment) {
  return {segment->start->color, segment->end->color};
}

// A 32-bit value from the project's generator.
inline uint32_t random32() {
  const auto high = static_cast<uint32_t>(velk::rand());
  const auto middle = static_cast<uint32_t>(velk::rand());
  const auto low = static_cast<uint32_t>(velk::rand());
  return (high << 30) ^ (middle << 15) ^ low;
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
