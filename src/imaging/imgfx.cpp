// IMGFX: the 5-pixel horizontal blur and glow of the frame tail. Images of equal
// size are filtered row by row over their buffers, four pixels at a time where
// SSE2 is there; any other pair of images walks pixel by pixel.

#include "imaging/imgfx.h"

#include <cstdio>
#include <initializer_list>

#include "foundation/report.h"
#include "foundation/simd.h"
#include "imaging/img.h"
#include "imaging/imgfxwide.h"

#if defined(VELK_SSE2)
#include <emmintrin.h>
#endif

namespace {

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

#if defined(VELK_SSE2)
// Two pixels make one pair: a register of eight 16-bit channels, wide enough for
// every sum of both filters, so a row streams through a window of pairs and each
// neighbour pair is made once.

// The low two pixels of a block as a pair.
__m128i widenLow(__m128i block) { return _mm_unpacklo_epi8(block, _mm_setzero_si128()); }
// The high two pixels of a block as a pair.
__m128i widenHigh(__m128i block) { return _mm_unpackhi_epi8(block, _mm_setzero_si128()); }
// The pair between two neighbouring pairs: the second pixel of a, the first of b.
__m128i between(__m128i a, __m128i b) {
  return _mm_castpd_si128(_mm_shuffle_pd(_mm_castsi128_pd(a), _mm_castsi128_pd(b), 1));
}
// Two pairs back to four pixels (saturating at 255) with a zero top byte.
__m128i narrow(__m128i low, __m128i high) {
  return _mm_and_si128(_mm_packus_epi16(low, high), _mm_set1_epi32(0x00FFFFFF));
}
#endif

// Weights 1, 1, 4, 1, 1 over 8. Red and blue are summed in one word with 16 bits
// each, green in another; no sum exceeds 2040, so no channel reaches the next.
struct Blur {
  // Filters the row with AVX-512 where it fits; false when not.
  bool wideRow(const uint32_t* source, uint32_t* destination, int32_t width) const {
    if (!IMGFXWideFits(width)) return false;
    IMGFXWideBlurRow(source, destination, width);
    return true;
  }
  // One result pixel from its window.
  uint32_t pixel(const Window& w) const {
    const uint32_t rb = (w.left2 & redBlue) + (w.left1 & redBlue) + ((w.centre & redBlue) << 2) +
                        (w.right1 & redBlue) + (w.right2 & redBlue);
    const uint32_t g = (w.left2 & green) + (w.left1 & green) + ((w.centre & green) << 2) +
                       (w.right1 & green) + (w.right2 & green);
    return ((rb >> 3) & redBlue) | ((g >> 3) & green);
  }
#if defined(VELK_SSE2)
  // A pair as it enters the sum as a neighbour.
  __m128i neighbour(__m128i pair) const { return pair; }
  // The result pair from the centre pair and the four neighbour pairs.
  __m128i combine(__m128i centre, __m128i left2, __m128i left1, __m128i right1, __m128i right2) const {
    const __m128i sides = _mm_add_epi16(_mm_add_epi16(left2, left1), _mm_add_epi16(right1, right2));
    return _mm_srli_epi16(_mm_add_epi16(sides, _mm_slli_epi16(centre, 2)), 3);
  }
#endif
};

// The centre plus each neighbour's channels shifted right on their own, clamped
// at 255. The sums reach 1275, so they are kept 16 bits apart like the blur's.
struct Glow {
  int32_t shift;  // 0..maxShift

  // Filters the row with AVX-512 where it fits and the four shifted neighbours
  // fit one byte (from shift 2 on); false when not.
  bool wide(int32_t width) const { return shift >= 2 && IMGFXWideFits(width); }
  bool wideRow(const uint32_t* source, uint32_t* destination, int32_t width) const {
    if (!wide(width)) return false;
    IMGFXWideGlowRow(source, destination, width, shift);
    return true;
  }
  // One result pixel from its window.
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
#if defined(VELK_SSE2)
  // A pair as it enters the sum as a neighbour: every channel shifted on its own.
  __m128i neighbour(__m128i pair) const { return _mm_srl_epi16(pair, _mm_cvtsi32_si128(shift)); }
  // The result pair; the saturating narrowing does the clamping.
  __m128i combine(__m128i centre, __m128i left2, __m128i left1, __m128i right1, __m128i right2) const {
    const __m128i sides = _mm_add_epi16(_mm_add_epi16(left2, left1), _mm_add_epi16(right1, right2));
    return _mm_add_epi16(sides, centre);
  }
#endif
};

#if defined(VELK_SSE2)
// Four pixels of the row from x on; those beyond its end read as black.
__m128i loadBlock(const uint32_t* row, int64_t x, int64_t width) {
  if (width - x >= 4) return _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
  uint32_t rest[4] = {0, 0, 0, 0};
  for (int64_t i = x; i < width; ++i) rest[i - x] = row[i];
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(rest));
}

// Stores four pixels from x on, dropping those beyond the end of the row.
void storeBlock(uint32_t* row, int64_t x, int64_t width, __m128i block) {
  if (width - x >= 4) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x), block);
    return;
  }
  uint32_t rest[4];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(rest), block);
  for (int64_t i = x; i < width; ++i) row[i] = rest[i - x];
}

// The window of a row: the neighbour forms of the pairs at x - 2, x and x + 2 and
// of the pair at x - 1, and the centre forms of the pairs at x and x + 2.
struct Stream {
  __m128i leftPair;
  __m128i pairLeft1;
  __m128i pair0;
  __m128i pair2;
  __m128i centre0;
  __m128i centre2;
};

// The window at the start of a row whose first four pixels are the block; the
// black left of the row is a zero pair.
template <typename Filter>
Stream startStream(__m128i block, const Filter& filter) {
  Stream s{};
  s.centre0 = widenLow(block);
  s.centre2 = widenHigh(block);
  s.leftPair = _mm_setzero_si128();
  s.pair0 = filter.neighbour(s.centre0);
  s.pair2 = filter.neighbour(s.centre2);
  s.pairLeft1 = between(s.leftPair, s.pair0);
  return s;
}

// The four result pixels at x from the window and the next four source pixels,
// then the window moved on by four.
template <typename Filter>
inline __m128i advance(Stream& s, __m128i next, const Filter& filter) {
  const __m128i centre4 = widenLow(next);
  const __m128i centre6 = widenHigh(next);
  const __m128i pair4 = filter.neighbour(centre4);
  const __m128i pair1 = between(s.pair0, s.pair2);
  const __m128i pair3 = between(s.pair2, pair4);
  const __m128i low = filter.combine(s.centre0, s.leftPair, s.pairLeft1, pair1, s.pair2);
  const __m128i high = filter.combine(s.centre2, s.pair0, pair1, pair3, pair4);
  s.leftPair = s.pair2;
  s.pairLeft1 = pair3;
  s.pair0 = pair4;
  s.pair2 = filter.neighbour(centre6);
  s.centre0 = centre4;
  s.centre2 = centre6;
  return narrow(low, high);
}

// Filters one row four pixels at a time; the last blocks read the black beyond
// the end of the row as zeros and store only the pixels inside it. Every block
// is read before the blocks to its left are stored, so the row may be filtered
// in place.
template <typename Filter>
void filterRow(const uint32_t* source, uint32_t* destination, int32_t width, const Filter& filter) {
  Stream s = startStream(loadBlock(source, 0, width), filter);
  int64_t x = 0;
  for (; width - x >= 12; x += 8) {
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + x + 4));
    const __m128i after = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + x + 8));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + x), advance(s, next, filter));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + x + 4), advance(s, after, filter));
  }
  for (; x < width; x += 4) storeBlock(destination, x, width, advance(s, loadBlock(source, x + 4, width), filter));
}
#else
// The pixel of the row at column x, 0 outside 0..width-1.
uint32_t rowPixel(const uint32_t* row, int64_t x, int64_t width) {
  return x >= 0 && x < width ? row[x] : 0;
}

// Filters one row pixel by pixel, reading outside columns as black. The window
// slides along in locals and reads each pixel before anything to its left is
// stored, so the row may be filtered in place.
template <typename Filter>
void filterRow(const uint32_t* source, uint32_t* destination, int32_t width, const Filter& filter) {
  Window w{0, 0, source[0], rowPixel(source, 1, width), rowPixel(source, 2, width)};
  for (int64_t x = 0; x < width; ++x) {
    const uint32_t next = rowPixel(source, x + 3, width);
    destination[x] = filter.pixel(w);
    w = Window{w.left1, w.centre, w.right1, w.right2, next};
  }
}
#endif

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
    const uint32_t* from = source->pixels + start;
    uint32_t* to = destination->pixels + start;
    if (!filter.wideRow(from, to, source->width)) filterRow(from, to, source->width, filter);
  }
}

// The blur of the glow, row by row: each row glowed and blurred while it is still
// in the cache, which gives the pixels of the two passes through an image between
// them. The AVX-512 form (rows of whole blocks of 16) does both in one stream over
// the row and fades the source's row in it when faded is the source; the others
// glow into the destination's row and blur it there, and fade the source after
// the last row.
void glowBlurImage(const IMG* source, IMG* destination, const Glow& glow, IMG* faded, uint32_t fade) {
  const auto width = static_cast<size_t>(source->width);
  const bool wide = glow.wide(source->width);
  for (int32_t y = 0; y < source->height; ++y) {
    const size_t start = static_cast<size_t>(y) * width;
    uint32_t* row = destination->pixels + start;
    if (wide) {
      IMGFXWideGlowBlurRow(source->pixels + start, row, source->width, glow.shift,
                           faded != nullptr ? faded->pixels + start : nullptr, fade);
      continue;
    }
    filterRow(source->pixels + start, row, source->width, glow);
    filterRow(row, row, source->width, Blur{});
  }
  if (!wide && faded != nullptr) IMGFade(faded, fade);
}

// True (after reporting it) when the one pass cannot take these images or shift.
bool glowBlurRefused(const IMG* source, const IMG* destination, int32_t shift) {
  const bool refused = source == nullptr || destination == nullptr || source == destination ||
                       source->pixels == nullptr || destination->pixels == nullptr ||
                       source->width != destination->width || source->height != destination->height || shift < 0;
  if (refused) IMGFXError();
  return refused;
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

// The glow with the shift, then the blur of that, in one pass over the images.
void IMGFXGlowBlur(const IMG* source, IMG* destination, int32_t shift) {
  if (glowBlurRefused(source, destination, shift)) return;
  glowBlurImage(source, destination, Glow{shift < maxShift ? shift : maxShift}, nullptr, 0);
}

// The same with the source faded as it is read.
void IMGFXGlowBlurFade(IMG* source, IMG* destination, int32_t shift, uint32_t fade) {
  if (glowBlurRefused(source, destination, shift)) return;
  glowBlurImage(source, destination, Glow{shift < maxShift ? shift : maxShift}, source, fade);
}

void IMGFXError() {
  velk::report(velk::Switch::Off, "IMGFX error\n");
}
