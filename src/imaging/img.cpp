// IMG: the 32-bit software image every picture is drawn into. Whole-image
// operations run over the buffer directly (the fade with SSE2 where it is there);
// a line inside of up to 15 steps each way is stored from a table of its pixels'
// steps, a longer line with both ends inside without bounds tests (four pixels at
// a time up to 255 steps), a short line across an edge from its steps with a mask
// of the pixels inside, and any other walks only the stretch whose major
// coordinate lies inside the image.

#include "imaging/img.h"

#include "foundation/cpu.h"
#include "foundation/report.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// SSE2 where the compiler targets it; VELK_NO_SSE2 builds the portable form
// alone, so that the tests can check it too.
#if defined(__SSE2__) && !defined(VELK_NO_SSE2)
#define IMG_SSE2 1
#include <immintrin.h>
#endif

namespace {

constexpr int32_t newSize = 16;
#if defined(IMG_SSE2)
// The vector fades keep every pixel's top byte zero.
constexpr uint32_t colorMask = 0x00FFFFFFu;
#endif

// One walk of a line: the coordinate that moves every step (major), the one that
// moves when the error runs out (minor), their steps and absolute differences.
struct Walk {
  int64_t major;
  int64_t minor;
  int64_t majorStep;
  int64_t minorStep;
  uint64_t majorDiff;
  uint64_t minorDiff;
  int64_t error;
};

// The number of pixels of the buffer.
size_t pixelCount(const IMG* image) {
  return static_cast<size_t>(image->width) * static_cast<size_t>(image->height);
}

// A zero-filled buffer of width x height pixels on a page boundary, or null. Two
// buffers whose distance is not a multiple of the page size can make a whole-image
// copy between them many times slower on some processors (the store and the load
// streams alias in the cache); on page boundaries every copy between two images
// runs at memcpy's best speed, whatever the heap held before.
uint32_t* newPixels(int32_t width, int32_t height) {
  constexpr size_t page = 4096;
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  if (count > (SIZE_MAX - page) / sizeof(uint32_t)) return nullptr;
  const size_t bytes = (count * sizeof(uint32_t) + page - 1) / page * page;
  void* pixels = std::aligned_alloc(page, bytes);
  if (pixels != nullptr) std::memset(pixels, 0, bytes);
  return static_cast<uint32_t*>(pixels);
}

// The pixel less the colour channel by channel, each channel stopping at 0. Red
// and blue share one subtraction: the guard bits above them survive exactly when
// the channel did not borrow, and become the mask that keeps it.
uint32_t fadePixel(uint32_t pixel, uint32_t color) {
  const uint32_t rb = ((pixel & 0x00FF00FFu) | 0x01000100u) - (color & 0x00FF00FFu);
  const uint32_t rbKeep = ((rb >> 8) & 0x00010001u) * 0xFFu;
  const uint32_t g = ((pixel & 0x0000FF00u) | 0x00010000u) - (color & 0x0000FF00u);
  const uint32_t gKeep = ((g >> 16) & 1u) * 0xFF00u;
  return (rb & rbKeep) | (g & gKeep);
}

#if defined(IMG_SSE2)
// Fades the four pixels at p with a saturating byte subtraction.
void fadeBlock(uint32_t* p, __m128i fade, __m128i keep) {
  auto* block = reinterpret_cast<__m128i*>(p);
  _mm_storeu_si128(block, _mm_and_si128(_mm_subs_epu8(_mm_loadu_si128(block), fade), keep));
}
#endif

// AVX2 only on x86 processors: the browser build's SSE2 forms are WebAssembly SIMD.
#if defined(IMG_SSE2) && defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define IMG_AVX2 1
// Fades the pixels eight at a time with AVX2 and returns how many it faded (a
// multiple of eight); the same saturating byte subtraction as the SSE2 blocks.
__attribute__((target("avx2"))) size_t fadeWide(uint32_t* pixels, size_t count, uint32_t color) {
  const __m256i fade = _mm256_set1_epi32(static_cast<int>(color & colorMask));
  const __m256i keep = _mm256_set1_epi32(static_cast<int>(colorMask));
  size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    auto* block = reinterpret_cast<__m256i*>(pixels + i);
    _mm256_storeu_si256(block, _mm256_and_si256(_mm256_subs_epu8(_mm256_loadu_si256(block), fade), keep));
  }
  return i;
}

#endif

// Fades count pixels, with AVX2 where the processor has it, else eight at a time
// where SSE2 is there.
void fadePixels(uint32_t* pixels, size_t count, uint32_t color) {
  size_t i = 0;
#if defined(IMG_AVX2)
  if (CPUHasAVX2()) i = fadeWide(pixels, count, color);
#endif
#if defined(IMG_SSE2)
  const __m128i fade = _mm_set1_epi32(static_cast<int>(color & colorMask));
  const __m128i keep = _mm_set1_epi32(static_cast<int>(colorMask));
  for (; i + 8 <= count; i += 8) {
    fadeBlock(pixels + i, fade, keep);
    fadeBlock(pixels + i + 4, fade, keep);
  }
  if (i + 4 <= count) {
    fadeBlock(pixels + i, fade, keep);
    i += 4;
  }
#endif
  for (; i < count; ++i) pixels[i] = fadePixel(pixels[i], color);
}

// Stores the colour when (x, y) lies inside the image.
void plot(IMG* image, int64_t x, int64_t y, uint32_t color) {
  if (x < 0 || x >= image->width || y < 0 || y >= image->height) return;
  image->pixels[static_cast<size_t>(y) * static_cast<size_t>(image->width) + static_cast<size_t>(x)] = color;
}

// Moves one step: the major coordinate always, the minor one once the error is
// used up. Without a branch: the borrow is all ones exactly then.
void step(Walk& walk) {
  walk.major += walk.majorStep;
  walk.error -= static_cast<int64_t>(walk.minorDiff);
  const int64_t borrow = (walk.error - 1) >> 63;
  walk.error += static_cast<int64_t>(walk.majorDiff) & borrow;
  walk.minor += walk.minorStep & borrow;
}

// Moves count steps at once. Past a start at 0 (only one-step lines have it), the
// error stays in 1..majorDiff, so the minor steps taken are the borrows of
// error - 1 - count * minorDiff into that range.
void skip(Walk& walk, uint64_t count) {
  if (count == 0) return;
  if (walk.error <= 0) {
    step(walk);
    count -= 1;
  }
  if (count == 0) return;
  const uint64_t rest = static_cast<uint64_t>(walk.error) - 1;
  const uint64_t used = count * walk.minorDiff;
  const uint64_t borrows = used <= rest ? 0 : (used - rest + walk.majorDiff - 1) / walk.majorDiff;
  walk.error = static_cast<int64_t>(rest + borrows * walk.majorDiff - used) + 1;
  walk.minor += walk.minorStep * static_cast<int64_t>(borrows);
  walk.major += walk.majorStep * static_cast<int64_t>(count);
}

// The steps first..last (inclusive) at which the major coordinate lies in 0..extent-1;
// false when there are none.
bool insideSteps(const Walk& walk, int64_t extent, int64_t& first, int64_t& last) {
  const int64_t steps = static_cast<int64_t>(walk.majorDiff);
  if (walk.majorStep > 0) {
    first = walk.major < 0 ? -walk.major : 0;
    last = extent - 1 - walk.major < steps ? extent - 1 - walk.major : steps;
  } else {
    first = walk.major - extent + 1 > 0 ? walk.major - extent + 1 : 0;
    last = walk.major < steps ? walk.major : steps;
  }
  return first <= last;
}

// Plots the part of the walk whose major coordinate is inside the image; the
// pixels outside it would all be dropped anyway, and within it only the minor
// coordinate can leave the image.
void walkLine(IMG* image, Walk walk, bool xMajor, uint32_t color) {
  int64_t first = 0;
  int64_t last = 0;
  if (!insideSteps(walk, xMajor ? image->width : image->height, first, last)) return;
  skip(walk, static_cast<uint64_t>(first));
  const int64_t width = image->width;
  const int64_t minorExtent = xMajor ? image->height : width;
  const int64_t majorScale = xMajor ? 1 : width;
  const int64_t minorScale = xMajor ? width : 1;
  // A pixel whose minor coordinate lies outside goes into a spare one, so that
  // the walk takes no branch on it.
  uint32_t spare = 0;
  for (int64_t k = first; k <= last; ++k) {
    const bool inside = static_cast<uint64_t>(walk.minor) < static_cast<uint64_t>(minorExtent);
    (inside ? image->pixels : &spare)[inside ? walk.major * majorScale + walk.minor * minorScale : 0] = color;
    step(walk);
  }
}

// Every line whose two differences both lie below a table's side is one of its
// side x side walks of at most side pixels, the same for every start and
// direction: for each walk the x and y steps taken by each of its pixels, as int16
// pairs. A walk of fewer pixels repeats its last one, which stores the same colour
// into it again. The short table (up to 7 steps each way) is what the offsets for
// an image's width below are made from, and what the clipped short lines read; the
// medium one (up to 15) is drawn directly, one multiply-add by (x step, y step)
// giving four pixels' offsets from the start.
constexpr uint32_t shortSide = 8;
constexpr uint32_t mediumSide = 16;
template <uint32_t side>
struct StepWalk {
  int16_t steps[2 * side];
};
StepWalk<shortSide> shortWalks[shortSide][shortSide];     // by |dx| and |dy|
StepWalk<mediumSide> mediumWalks[mediumSide][mediumSide];  // by |dx| and |dy|

// Takes one table's walks by the line's own step rule.
template <uint32_t side>
void buildWalks(StepWalk<side> (&walks)[side][side]) {
  for (uint32_t adx = 0; adx < side; ++adx) {
    for (uint32_t ady = 0; ady < side; ++ady) {
      const bool xMajor = adx > ady;
      Walk walk{0, 0, 1, 1, xMajor ? adx : ady, xMajor ? ady : adx, (xMajor ? adx : ady) >> 1};
      int16_t* steps = walks[adx][ady].steps;
      for (uint32_t k = 0; k < side; ++k) {
        steps[2 * k] = static_cast<int16_t>(xMajor ? walk.major : walk.minor);
        steps[2 * k + 1] = static_cast<int16_t>(xMajor ? walk.minor : walk.major);
        if (k < walk.majorDiff) step(walk);
      }
    }
  }
}

// Builds both tables before any drawing can happen; built for size, as it runs once.
__attribute__((constructor(101), cold)) void buildWalkTables() {
  buildWalks(shortWalks);
  buildWalks(mediumWalks);
}

#if defined(IMG_SSE2) && !defined(__i386__)
// Four copies of the 16-bit pair (low, high), low in the lower half: what one
// multiply-add by a lane of (x, y) pairs turns into low x + high y.
__m128i pair(int32_t low, int32_t high) {
  return _mm_set1_epi32(static_cast<int32_t>((static_cast<uint32_t>(high) << 16) | (static_cast<uint32_t>(low) & 0xFFFFu)));
}

// Stores the colour at p plus each of the four offsets, two from each 64-bit
// half: the low one sign-extended, the high one shifted down.
void storeFour(uint32_t* p, __m128i offsets, uint32_t color) {
  const int64_t low = _mm_cvtsi128_si64(offsets);
  const int64_t high = _mm_cvtsi128_si64(_mm_unpackhi_epi64(offsets, offsets));
  p[static_cast<int32_t>(low)] = color;
  p[low >> 32] = color;
  p[static_cast<int32_t>(high)] = color;
  p[high >> 32] = color;
}
#endif

// Draws a line from (x0, y0) to (x1, y1), adx and ady (both below mediumSide)
// apart, from its medium walk in an image of rows of row pixels (which fits 16
// bits); the caller has checked that every pixel lies inside.
void mediumLine(IMG* image, int32_t row, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t adx, uint32_t ady, uint32_t color) {
  const int32_t stepX = x1 < x0 ? -1 : 1;
  const int32_t stepY = y1 < y0 ? -row : row;
  uint32_t* start = image->pixels + static_cast<ptrdiff_t>(y0) * row + x0;
  const StepWalk<mediumSide>& walk = mediumWalks[adx][ady];
#if defined(IMG_SSE2) && !defined(__i386__)
  const __m128i steps = pair(stepX, stepY);
  const auto* pairs = reinterpret_cast<const __m128i*>(walk.steps);
  for (uint32_t block = 0; block < mediumSide / 4; ++block) storeFour(start, _mm_madd_epi16(_mm_loadu_si128(pairs + block), steps), color);
#else
  for (uint32_t k = 0; k < mediumSide; ++k) start[walk.steps[2 * k] * stepX + walk.steps[2 * k + 1] * stepY] = color;
#endif
}

// The absolute value of a difference taken modulo 2^32.
uint32_t magnitude(uint32_t difference) {
  const auto sign = static_cast<uint32_t>(static_cast<int32_t>(difference) >> 31);
  return (difference ^ sign) - sign;
}

#if defined(IMG_SSE2) && !defined(__i386__)
// The longest line whose pixels are found four at a time below.
constexpr int32_t vectorSteps = 255;

// Stores pixels 0..majorDiff of a line from p, four at a time. Pixel k lies
// k major strides and q minor strides from p, q = floor(n / majorDiff) with
// n = k minorDiff + majorDiff - error (error = majorDiff >> 1). For majorDiff up to
// 255, n times the reciprocal 2^24 / majorDiff rounded up stays below 2^32 and
// its top byte is exactly that quotient: it overshoots n 2^24 / majorDiff by less
// than n, and n < 2^24 / majorDiff is less than what the fraction leaves. Each
// lane holds the pair (k, q) in 16-bit halves, so one multiply-add by (major
// stride, minor stride) gives its offset; lanes past the end are held at the last
// pixel, (majorDiff, minorDiff), and store it again.
void lineFour(uint32_t* p, int32_t majorDiff, int32_t minorDiff, ptrdiff_t majorStride, ptrdiff_t minorStride, uint32_t color) {
  const uint32_t reciprocal = ((uint32_t{1} << 24) + static_cast<uint32_t>(majorDiff) - 1) / static_cast<uint32_t>(majorDiff);
  const uint32_t perStep = static_cast<uint32_t>(minorDiff) * reciprocal;
  const uint32_t n0 = static_cast<uint32_t>(majorDiff - (majorDiff >> 1)) * reciprocal;
  __m128i n = _mm_setr_epi32(static_cast<int32_t>(n0), static_cast<int32_t>(n0 + perStep),
                             static_cast<int32_t>(n0 + 2 * perStep), static_cast<int32_t>(n0 + 3 * perStep));
  const __m128i nStep = _mm_set1_epi32(static_cast<int32_t>(4 * perStep));
  __m128i k = _mm_setr_epi32(0, 1, 2, 3);
  const __m128i kStep = _mm_set1_epi32(4);
  const __m128i last = _mm_set1_epi32(majorDiff | (minorDiff << 16));
  const __m128i strides = pair(static_cast<int32_t>(majorStride), static_cast<int32_t>(minorStride));
  for (int32_t group = majorDiff >> 2; group >= 0; --group) {
    const __m128i pairs = _mm_min_epi16(_mm_or_si128(_mm_slli_epi32(_mm_srli_epi32(n, 24), 16), k), last);
    const __m128i offsets = _mm_madd_epi16(pairs, strides);
    storeFour(p, offsets, color);
    n = _mm_add_epi32(n, nStep);
    k = _mm_add_epi32(k, kStep);
  }
}
#endif

// The longest line drawn through the reciprocal below: n <= majorDiff (majorDiff
// + 1), so n majorDiff stays below 2^40 up to about 10 000 steps.
constexpr int32_t exactSteps = 8192;

// Draws a line whose ends both lie inside the image, unless it has fewer than
// two steps or more than exactSteps (false: the walk takes those). From two steps
// on the error starts at 1 or more, so the walk takes exactly minorDiff minor
// steps: every pixel lies in the ends' box and is stored without a bounds test. The differences of two
// inside coordinates fit 32 bits.
bool lineInside(IMG* image, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t color) {
  const int32_t dx = x1 - x0;
  const int32_t dy = y1 - y0;
  const int32_t adx = dx < 0 ? -dx : dx;
  const int32_t ady = dy < 0 ? -dy : dy;
  const bool xMajor = adx > ady;
  const int32_t majorDiff = xMajor ? adx : ady;
  const int32_t minorDiff = xMajor ? ady : adx;
  if (majorDiff < 2 || majorDiff > exactSteps) return false;
  const ptrdiff_t width = image->width;
  const ptrdiff_t stepX = dx < 0 ? -1 : 1;
  const ptrdiff_t stepY = dy < 0 ? -width : width;
  const ptrdiff_t majorStride = xMajor ? stepX : stepY;
  const ptrdiff_t minorStride = xMajor ? stepY : stepX;
  uint32_t* p = image->pixels + static_cast<ptrdiff_t>(y0) * width + x0;
#if defined(IMG_SSE2) && !defined(__i386__)
  if (majorDiff <= vectorSteps && width <= INT16_MAX) {
    lineFour(p, majorDiff, minorDiff, majorStride, minorStride, color);
    return true;
  }
#endif
  int32_t error = majorDiff >> 1;
  *p = color;
  // No branch on the minor step, whose pattern the processor cannot predict: the
  // error stays in 1..majorDiff, so after k steps the minor coordinate has moved
  // floor(n / majorDiff) times, n = k minorDiff + majorDiff - error. The quotient
  // is n times the reciprocal rounded up, shifted; that overshoots n / majorDiff
  // by less than n / 2^40, which stays below 1 / majorDiff, so it is exact.
  const uint64_t reciprocal = ((uint64_t{1} << 40) + static_cast<uint64_t>(majorDiff) - 1) / static_cast<uint64_t>(majorDiff);
  const uint64_t perStep = static_cast<uint64_t>(minorDiff) * reciprocal;
  uint64_t n = static_cast<uint64_t>(majorDiff - error) * reciprocal;
  for (int32_t k = 0; k < majorDiff; ++k) {
    n += perStep;
    p += majorStride;
    p[static_cast<ptrdiff_t>(n >> 40) * minorStride] = color;
  }
  return true;
}

// Any other line: the trivial rejection when both ends lie beyond one edge, then
// the walk of the part whose major coordinate lies inside the image. Built for
// size: where SSE2 is there, the short lines among these take lineShortClipped,
// and few others are left.
__attribute__((noinline, cold)) void lineClipped(IMG* image, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t color) {
  if ((x0 < 0 && x1 < 0) || (y0 < 0 && y1 < 0)) return;
  if ((x0 >= image->width && x1 >= image->width) || (y0 >= image->height && y1 >= image->height)) return;
  const int64_t dx = static_cast<int64_t>(x1) - x0;
  const int64_t dy = static_cast<int64_t>(y1) - y0;
  const int64_t sx = dx < 0 ? -1 : 1;
  const int64_t sy = dy < 0 ? -1 : 1;
  const auto adx = static_cast<uint64_t>(dx * sx);
  const auto ady = static_cast<uint64_t>(dy * sy);
  if (adx > ady) walkLine(image, Walk{x0, y0, sx, sy, adx, ady, static_cast<int64_t>(adx >> 1)}, true, color);
  else walkLine(image, Walk{y0, x0, sy, sx, ady, adx, static_cast<int64_t>(ady >> 1)}, false, color);
}

#if defined(IMG_SSE2) && !defined(__i386__)
// How far from 0 the first end of a short line drawn from 16-bit pairs may lie,
// so that no pixel's coordinate wraps.
constexpr uint32_t pairReach = 1u << 14;

// Draws a line of at most 7 steps each way, adx and ady apart, in an image of at
// most INT16_MAX pixels each way, from ends within pairReach of 0 but not inside
// off the last column and row: across an edge, on the last column or row, or
// wholly outside. The short walk's pixels as 16-bit (x, y) pairs, eight in two
// vectors: one compare finds those inside and one multiply-add gives their
// indices. Both coordinates move one way along the walk, so the pixels inside are
// one run of it; those outside store the run's first pixel again. The trivial
// rejection comes first: it passes over the lines wholly beyond an edge at once,
// and drops the one-step line along an axis that would step in from column or
// row -1.
void lineShortClipped(IMG* image, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t adx, uint32_t ady, uint32_t color) {
  const int32_t width = image->width;
  const int32_t height = image->height;
  const __m128i sign = pair(x1 < x0 ? -1 : 0, y1 < y0 ? -1 : 0);
  const __m128i start = pair(x0, y0);
  const __m128i extents = pair(width, height);
  const __m128i rowStep = pair(1, width);
  if (((x0 & x1) | (y0 & y1) | ~((x0 - width) | (x1 - width)) | ~((y0 - height) | (y1 - height))) < 0) return;
  const __m128i none = _mm_set1_epi32(-1);
  const auto* steps = reinterpret_cast<const __m128i*>(shortWalks[adx][ady].steps);
  __m128i index[2];
  __m128i in[2];
  for (int32_t half = 0; half < 2; ++half) {
    const __m128i p = _mm_add_epi16(_mm_sub_epi16(_mm_xor_si128(_mm_loadu_si128(steps + half), sign), sign), start);
    in[half] = _mm_cmpeq_epi32(_mm_and_si128(_mm_cmpgt_epi16(p, none), _mm_cmpgt_epi16(extents, p)), none);
    index[half] = _mm_madd_epi16(p, rowStep);
  }
  const auto inside = static_cast<uint32_t>(_mm_movemask_ps(_mm_castsi128_ps(in[0])) | (_mm_movemask_ps(_mm_castsi128_ps(in[1])) << 4));
  if (inside == 0) return;
  alignas(16) int32_t at[8];
  _mm_store_si128(reinterpret_cast<__m128i*>(at), index[0]);
  _mm_store_si128(reinterpret_cast<__m128i*>(at) + 1, index[1]);
  const __m128i first = _mm_set1_epi32(at[__builtin_ctz(inside)]);
  uint32_t* pixels = image->pixels;
  for (int32_t half = 0; half < 2; ++half) {
    const __m128i offsets = _mm_or_si128(_mm_and_si128(in[half], index[half]), _mm_andnot_si128(in[half], first));
    storeFour(pixels, offsets, color);
  }
}
#endif

// A line that is not short, not inside or ends on the last column or row: kept out
// of IMGLine, so that the short lines inside pay for none of its registers.
__attribute__((noinline)) void lineOther(IMG* image, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t color) {
  const auto width = static_cast<uint32_t>(image->width);
  const auto height = static_cast<uint32_t>(image->height);
  const uint32_t adx = magnitude(static_cast<uint32_t>(x1) - static_cast<uint32_t>(x0));
  const uint32_t ady = magnitude(static_cast<uint32_t>(y1) - static_cast<uint32_t>(y0));
  const uint32_t steps = adx | ady;
#if defined(IMG_SSE2) && !defined(__i386__)
  if (steps < shortSide && ((width | height) <= INT16_MAX) &&
      ((static_cast<uint32_t>(x0) + pairReach) | (static_cast<uint32_t>(y0) + pairReach)) < 2 * pairReach)
    return lineShortClipped(image, x0, y0, x1, y1, adx, ady, color);
#endif
  const bool inside = (static_cast<uint32_t>(x0) < width) & (static_cast<uint32_t>(x1) < width) &
                      (static_cast<uint32_t>(y0) < height) & (static_cast<uint32_t>(y1) < height);
  // Both ends inside and 8 to 15 steps: from two steps on every pixel lies
  // between the ends (a one-step line can leave the image).
  if (inside && steps >= shortSide && steps < mediumSide && width <= INT16_MAX)
    return mediumLine(image, static_cast<int32_t>(width), x0, y0, x1, y1, adx, ady, color);
  if (inside && lineInside(image, x0, y0, x1, y1, color)) return;
  lineClipped(image, x0, y0, x1, y1, color);
}

// The short walks again as offsets into rows of one width, by dx + 7 and dy + 7 (the
// second index runs to 15 so that the first one scales by 16): a line inside takes
// its eight offsets from one cell, one load per pixel. Rebuilt whenever a line goes
// into an image of another width; drawing happens on one thread.
struct ShortOffsets {
  uint32_t width;  // the width the offsets are for
  int32_t offsets[2 * shortSide - 1][2 * shortSide][shortSide];
};
ShortOffsets shortOffsets;

// The widest rows whose offsets fit 32 bits, 7 rows and 7 pixels at most.
constexpr uint32_t widestOffsets = uint32_t{1} << 28;

__attribute__((noinline, cold)) void buildShortOffsets(uint32_t width) {
  constexpr auto reach = static_cast<int32_t>(shortSide) - 1;
  for (int32_t dx = -reach; dx <= reach; ++dx) {
    for (int32_t dy = -reach; dy <= reach; ++dy) {
      const int16_t* steps = shortWalks[dx < 0 ? -dx : dx][dy < 0 ? -dy : dy].steps;
      const int32_t stepX = dx < 0 ? -1 : 1;
      const int32_t stepY = dy < 0 ? -static_cast<int32_t>(width) : static_cast<int32_t>(width);
      int32_t* offsets = shortOffsets.offsets[dx + reach][dy + reach];
      for (uint32_t k = 0; k < shortSide; ++k) offsets[k] = steps[2 * k] * stepX + steps[2 * k + 1] * stepY;
    }
  }
  shortOffsets.width = width;
}

// The column that the ends of a line drawn from the offsets must lie left of: the
// last one, or 0 (no line) where the offsets cannot serve the width. The offsets are
// made ready for the width.
uint64_t shortColumns(uint32_t width) {
  if (width > widestOffsets) return 0;
  if (width != shortOffsets.width) buildShortOffsets(width);
  return uint64_t{width} - 1;
}

// Draws a Bresenham line along the axis of the larger difference. The minor
// coordinate steps once the error reaches 0, so the pixels depend on the direction.
// A line of at most 7 steps each way whose ends lie left of the last column and
// above the last row is drawn from its offsets: a one-step line along an axis also
// steps across it, by one past its end, which stays inside then. Each bound test
// subtracts in 64 bits, negative exactly when the value lies below the bound, so
// that the six tests are one sign. Width and height are the image's, columns from
// shortColumns.
inline __attribute__((always_inline)) void line(IMG* image, uint32_t width, uint64_t columns, uint32_t height, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t color) {
  constexpr uint64_t cells = 2 * shortSide - 1;
  const uint64_t cellX = static_cast<uint32_t>(x1) - static_cast<uint32_t>(x0) + (shortSide - 1);
  const uint64_t cellY = static_cast<uint32_t>(y1) - static_cast<uint32_t>(y0) + (shortSide - 1);
  const uint64_t rows = uint64_t{height} - 1;
  const uint64_t below = ((uint64_t{static_cast<uint32_t>(x0)} - columns) & (uint64_t{static_cast<uint32_t>(x1)} - columns) &
                          (uint64_t{static_cast<uint32_t>(y0)} - rows) & (uint64_t{static_cast<uint32_t>(y1)} - rows) &
                          (cellX - cells) & (cellY - cells));
  if (static_cast<int64_t>(below) >= 0) return lineOther(image, x0, y0, x1, y1, color);
  const int32_t* offsets = shortOffsets.offsets[cellX][cellY];
  uint32_t* start = image->pixels + static_cast<ptrdiff_t>(y0) * width + x0;
#if defined(__GNUC__) && defined(__x86_64__)
  // The start in a register of its own, so that each store adds only its offset to it.
  asm("" : "+r"(start));
#endif
  for (uint32_t k = 0; k < shortSide; ++k) start[offsets[k]] = color;
}

}  // namespace

IMG* IMGNew() {
  auto* image = static_cast<IMG*>(std::calloc(1, sizeof(IMG)));
  if (image == nullptr) { IMGError(); return nullptr; }
  image->pixels = newPixels(newSize, newSize);
  if (image->pixels == nullptr) { IMGError(); std::free(image); return nullptr; }
  image->width = newSize;
  image->height = newSize;
  return image;
}

void IMGFree(IMG** image) {
  if (image == nullptr || *image == nullptr) { IMGError(); return; }
  std::free((*image)->pixels);
  std::free(*image);
  *image = nullptr;
}

// Drops the old buffer for a zero-filled one. A failed allocation is not
// reported: the image then keeps the new size and has no buffer.
void IMGResize(IMG* image, int32_t width, int32_t height) {
  if (image == nullptr) { IMGError(); return; }
  if (width <= 0 || height <= 0) { IMGError(); return; }
  std::free(image->pixels);
  image->pixels = newPixels(width, height);
  image->width = width;
  image->height = height;
}

void IMGClear(IMG* image) {
  if (image == nullptr || image->pixels == nullptr) { IMGError(); return; }
  std::memset(image->pixels, 0, pixelCount(image) * sizeof(uint32_t));
}

// Copies the source's pixels into a destination of the same width and height.
void IMGCopyPixels(const IMG* source, IMG* destination) {
  if (source == nullptr || destination == nullptr) { IMGError(); return; }
  if (source->width != destination->width || source->height != destination->height) { IMGError(); return; }
  if (source->pixels == nullptr || destination->pixels == nullptr) { IMGError(); return; }
  if (source == destination) return;  // memcpy must not overlap itself
  std::memcpy(destination->pixels, source->pixels, pixelCount(source) * sizeof(uint32_t));
}

// Stores the full 32-bit value at (x, y); points outside are ignored.
void IMGPutPixel(IMG* image, int32_t x, int32_t y, uint32_t color) {
  if (image == nullptr || image->pixels == nullptr) { IMGError(); return; }
  plot(image, x, y, color);
}

uint32_t IMGGetPixel(const IMG* image, int32_t x, int32_t y) {
  if (image == nullptr || image->pixels == nullptr) { IMGError(); return 0; }
  if (x < 0 || x >= image->width || y < 0 || y >= image->height) return 0;
  return image->pixels[static_cast<size_t>(y) * static_cast<size_t>(image->width) + static_cast<size_t>(x)];
}

// Subtracts the colour from every pixel; the top byte of the result is 0.
void IMGFade(IMG* image, uint32_t color) {
  if (image == nullptr || image->pixels == nullptr) { IMGError(); return; }
  fadePixels(image->pixels, pixelCount(image), color);
}

void IMGLine(IMG* image, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t color) {
  if (image == nullptr || image->pixels == nullptr) { IMGError(); return; }
  const auto width = static_cast<uint32_t>(image->width);
  line(image, width, shortColumns(width), static_cast<uint32_t>(image->height), x0, y0, x1, y1, color);
}

// The checks and the image's extents once for the whole batch; a store into the
// pixels could alias the extents, so they are kept in registers here.
void IMGLines(IMG* image, const int32_t* x0, const int32_t* y0, const int32_t* x1, const int32_t* y1, int32_t count, uint32_t color) {
  if (image == nullptr || image->pixels == nullptr || count < 0 || (count > 0 && (x0 == nullptr || y0 == nullptr || x1 == nullptr || y1 == nullptr))) {
    IMGError();
    return;
  }
  const auto width = static_cast<uint32_t>(image->width);
  const auto height = static_cast<uint32_t>(image->height);
  const uint64_t columns = shortColumns(width);
  for (int32_t k = 0; k < count; ++k) line(image, width, columns, height, x0[k], y0[k], x1[k], y1[k], color);
}

void IMGError() {
  velk::report(velk::Switch::Off, "IMG error\n");
}
