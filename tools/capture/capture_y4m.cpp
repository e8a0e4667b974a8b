// Y4M frames: each pixel converted once per run of one colour, then repeated for the
// enlargement.

#include "capture_y4m.h"

#include <algorithm>
#include <cstring>

namespace {

// The clamped 0..255 value of a full-range chroma sum scaled by 2^16.
uint8_t chroma(int32_t scaled) {
  // Adding 32768, half of 2^16, rounds to nearest. Pure blue gives 32768 * 255 + 32768 = 2^23,
  // shifted to 128, so the value is 256 and needs the clamp to 255.
  const int32_t value = 128 + ((scaled + 32768) >> 16);
  return static_cast<uint8_t>(std::clamp(value, 0, 255));
}

}  // namespace

void Y4MColour(uint32_t pixel, uint8_t& y, uint8_t& cb, uint8_t& cr) {
  const int32_t r = static_cast<int32_t>((pixel >> 16) & 0xFF);
  const int32_t g = static_cast<int32_t>((pixel >> 8) & 0xFF);
  const int32_t b = static_cast<int32_t>(pixel & 0xFF);
  y = static_cast<uint8_t>((19595 * r + 38470 * g + 7471 * b + 32768) >> 16);
  // The weights of each chroma sum cancel out, so any grey gives exactly 128.
  cb = chroma(-11059 * r - 21709 * g + 32768 * b);
  cr = chroma(32768 * r - 27439 * g - 5329 * b);
}


void Y4MFill(const uint32_t* pixels, PICTURE picture, uint8_t* planes) {
  const size_t width = size_t(picture.width) * picture.scale;
  // The caller's buffer must hold three planes of this size, one after the other.
  const size_t planeBytes = width * picture.height * picture.scale;
  uint8_t* luma = planes;
  uint8_t* blue = planes + planeBytes;
  uint8_t* red = planes + 2 * planeBytes;
  uint32_t last = 0;  // runs of one colour (mostly black) are converted once
  // These must equal what Y4MColour gives for black, since a picture that starts black matches
  // `last` and is never converted.
  uint8_t y = 0, cb = 128, cr = 128;
  for (int sy = 0; sy < picture.height; ++sy) {
    const uint32_t* source = pixels + size_t(sy) * picture.width;
    // With width 2 and scale 3 a plane row is 6 bytes, so source row 1 starts at 18.
    const size_t first = size_t(sy) * picture.scale * width;
    for (int sx = 0; sx < picture.width; ++sx) {
      const uint32_t pixel = source[sx] & 0x00FFFFFFu;
      if (pixel != last) Y4MColour(pixel, y, cb, cr);
      last = pixel;
      const size_t at = first + size_t(sx) * picture.scale;
      luma[at] = y;
      blue[at] = cb;
      red[at] = cr;
      for (int k = 1; k < picture.scale; ++k) {
        luma[at + k] = y;
        blue[at + k] = cb;
        red[at + k] = cr;
      }
    }
    // The top row is complete in each plane by now; the other scale - 1 rows are copies.
    for (int k = 1; k < picture.scale; ++k) {
      for (uint8_t* plane : {luma, blue, red}) {
        std::memcpy(plane + first + k * width, plane + first, width);
      }
    }
  }
}

