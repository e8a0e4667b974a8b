// Small fixtures shared by the test suites: an image that frees itself, and the set
// of lit pixels of an image.
#pragma once

#include <cstdint>
#include <set>
#include <utility>

#include "img.h"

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

using Pixels = std::set<std::pair<int32_t, int32_t>>;  // (x, y)

// Every pixel that is not black.
inline Pixels lit(const IMG* image) {
  Pixels pixels;
  for (int32_t y = 0; y < image->height; ++y)
    for (int32_t x = 0; x < image->width; ++x)
      if (IMGGetPixel(image, x, y) != 0) pixels.insert({x, y});
  return pixels;
}

}  // namespace fixtures
