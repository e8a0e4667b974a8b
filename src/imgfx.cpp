// IMGFX: the 5-pixel horizontal blur and glow of the frame tail. Images of equal
// size are filtered row by row over their buffers, the inside of each row four
// pixels at a time where SSE2 is there; any other pair walks pixel by pixel.

#include "imgfx.h"

#include <cstdio>
#include <initializer_list>

#include "img.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#ifndef IMGFX_ERROR_SWITCH
#define IMGFX_ERROR_SWITCH 0
#endif

namespace {

constexpr int32_t reach = 2;      // neighbours read on each side of a pixel
constexpr int32_t maxShift = 8;   // a channel shifted right by 8 or more is 0
constexpr uint32_t redBlue = 0x00FF00FFu;
constexpr uint32_t green = 0x0000FF00u;
constexpr uint32_t channel = 0xFFu;

// The five pixels around one position, left to right; outside pixels are 0.
struct Window {
  uint32_t left2;
  uint32_t left1;
  uint32_t centre;
  uint32_t right1;
  uint32_t right2;
};

// The channel sum starting at bit, clamped at 255, back in its place.
uint32_t clamped(uint32_t sum, int bit) {
  return (sum < channel ? sum : channel) << bit;
}

#if defined(__SSE2__)
// The low two pixels of a block as eight 16-bit channels.
__m128i widenLow(__m128i block) { return _mm_unpacklo_epi8(block, _mm_setzero_si128()); }
// The high two pixels of a block as eight 16-bit channels.
__m128i widenHigh(__m128i block) { return _mm_unpackhi_epi8(block, _mm_setzero_si128()); }
// Four pixels starting at p.
__m128i load(const uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
// Narrows 16-bit channels back to pixels (saturating at 255) with a zero top byte.
__m128i narrow(__m128i low, __m128i high) {
  return _mm_and_si128(_mm_packus_epi16(low, high), _mm_set1_epi32(0x00FFFFFF));
}
#endif

// Weights 1, 1, 4, 1, 1 over 8. Red and blue are summed in one word with 16 bits
// each, green in another; no sum exceeds 2040, so no channel reaches the next.
struct Blur {
  uint32_t pixel(const Window& w) const {
    const uint32_t rb = (w.left2 & redBlue) + (w.left1 & redBlue) + ((w.centre & redBlue) << 2) +
                        (w.right1 & redBlue) + (w.right2 & redBlue);
    const uint32_t g = (w.left2 & green) + (w.left1 & green) + ((w.centre & green) << 2) +
                       (w.right1 & green) + (w.right2 & green);
    return ((rb >> 3) & redBlue) | ((g >> 3) & green);
  }
#if defined(__SSE2__)
  // The four pixels starting at p, all of whose neighbours lie in the row.
  __m128i block(const uint32_t* p) const {
    const __m128i v[5] = {load(p - 2), load(p - 1), load(p), load(p + 1), load(p + 2)};
    __m128i low = _mm_slli_epi16(widenLow(v[2]), 2);
    __m128i high = _mm_slli_epi16(widenHigh(v[2]), 2);
    for (int i : {0, 1, 3, 4}) {
      low = _mm_add_epi16(low, widenLow(v[i]));
      high = _mm_add_epi16(high, widenHigh(v[i]));
    }
    return narrow(_mm_srli_epi16(low, 3), _mm_srli_epi16(high, 3));
  }
#endif
};

// The centre plus each neighbour's channels shifted right on their own, clamped
// at 255. The sums reach 1275, so they are kept 16 bits apart like the blur's.
struct Glow {
  int32_t shift;  // 0..maxShift

  uint32_t pixel(const Window& w) const {
    const uint32_t keep = (channel >> shift) * 0x010101u;
    uint32_t rb = w.centre & redBlue;
    uint32_t g = w.centre & green;
    for (uint32_t neighbour : {w.left2, w.left1, w.right1, w.right2}) {
      const uint32_t part = (neighbour >> shift) & keep;
      rb += part & redBlue;
      g += part & green;
    }
    return clamped(rb >> 16, 16) | clamped(g >> 8, 8) | clamped(rb & 0xFFFFu, 0);
  }
#if defined(__SSE2__)
  // The four pixels starting at p, all of whose neighbours lie in the row; the
  // saturating narrowing does the clamping.
  __m128i block(const uint32_t* p) const {
    const __m128i count = _mm_cvtsi32_si128(shift);
    const __m128i v[5] = {load(p - 2), load(p - 1), load(p), load(p + 1), load(p + 2)};
    __m128i low = widenLow(v[2]);
    __m128i high = widenHigh(v[2]);
    for (int i : {0, 1, 3, 4}) {
      low = _mm_add_epi16(low, _mm_srl_epi16(widenLow(v[i]), count));
      high = _mm_add_epi16(high, _mm_srl_epi16(widenHigh(v[i]), count));
    }
    return narrow(low, high);
  }
#endif
};

// The pixel of the row at column x, 0 outside 0..width-1.
uint32_t rowPixel(const uint32_t* row, int64_t x, int64_t width) {
  return x >= 0 && x < width ? row[x] : 0;
}

// The window at column x of a row, reading outside columns as black.
Window edgeWindow(const uint32_t* row, int64_t x, int64_t width) {
  return Window{rowPixel(row, x - 2, width), rowPixel(row, x - 1, width), rowPixel(row, x, width),
                rowPixel(row, x + 1, width), rowPixel(row, x + 2, width)};
}

// Filters one row of width pixels into another: the edge columns with their
// outside neighbours, the inside ones straight from the buffer.
template <typename Filter>
void filterRow(const uint32_t* source, uint32_t* destination, int32_t width, const Filter& filter) {
  for (int32_t x = 0; x < reach && x < width; ++x) destination[x] = filter.pixel(edgeWindow(source, x, width));
  int32_t x = reach;
#if defined(__SSE2__)
  for (; x + 3 < width - reach; x += 4) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + x), filter.block(source + x));
  }
#endif
  for (; x < width - reach; ++x) {
    const uint32_t* p = source + x;
    destination[x] = filter.pixel(Window{p[-2], p[-1], p[0], p[1], p[2]});
  }
  for (x = width - reach > reach ? width - reach : reach; x < width; ++x) {
    destination[x] = filter.pixel(edgeWindow(source, x, width));
  }
}

// The source pixel at column x of row y through IMGGetPixel, 0 outside.
uint32_t sourcePixel(const IMG* source, int64_t x, int32_t y) {
  if (x < 0 || x >= source->width) return 0;
  return IMGGetPixel(source, static_cast<int32_t>(x), y);
}

// The plain form: every position of the source, right to left and bottom to top,
// read and written one pixel at a time, so a destination of another size keeps
// only its own area and filtering in place reads what it already wrote.
template <typename Filter>
void filterPixels(const IMG* source, IMG* destination, const Filter& filter) {
  for (int32_t y = source->height - 1; y >= 0; --y) {
    for (int32_t x = source->width - 1; x >= 0; --x) {
      const Window w{sourcePixel(source, x - 2, y), sourcePixel(source, x - 1, y), sourcePixel(source, x, y),
                     sourcePixel(source, x + 1, y), sourcePixel(source, x + 2, y)};
      IMGPutPixel(destination, x, y, filter.pixel(w));
    }
  }
}

// Filters row by row when the two are distinct images of one size, else pixel by pixel.
template <typename Filter>
void filterImage(const IMG* source, IMG* destination, const Filter& filter) {
  if (source == destination || source->width != destination->width || source->height != destination->height) {
    filterPixels(source, destination, filter);
    return;
  }
  const auto width = static_cast<size_t>(source->width);
  for (int32_t y = 0; y < source->height; ++y) {
    const size_t start = static_cast<size_t>(y) * width;
    filterRow(source->pixels + start, destination->pixels + start, source->width, filter);
  }
}

}  // namespace

// Blurs the source's rows into the destination.
void IMGFXBlur(const IMG* source, IMG* destination) {
  if (source == nullptr || destination == nullptr) { IMGFXError(); return; }
  if (source->pixels == nullptr || destination->pixels == nullptr) { IMGFXError(); return; }
  filterImage(source, destination, Blur{});
}

// Glows the source's rows into the destination; neighbours count 1 / 2^shift.
void IMGFXGlow(const IMG* source, IMG* destination, int32_t shift) {
  if (source == nullptr || destination == nullptr) { IMGFXError(); return; }
  if (source->pixels == nullptr || destination->pixels == nullptr) { IMGFXError(); return; }
  if (shift < 0) { IMGFXError(); return; }
  filterImage(source, destination, Glow{shift < maxShift ? shift : maxShift});
}

// Prints the module's error line when its switch is on.
void IMGFXError() {
  if (IMGFX_ERROR_SWITCH) std::fputs("IMGFX error\n", stdout);
}
