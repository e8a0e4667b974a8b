// Lines: the fast forms of imaging/line.h's table, and LINEOther, which tries them
// in the table's order. The step tables are made by the walk's own step rule, so
// every form stores exactly the plain walk's pixels; the tables and the loops drawn
// from them serve every build, the vector forms only where foundation/simd.h
// allows SSE2 (the portable build takes their loops). Each form is built into
// LINEOther, its one caller in the program (the LINE entry points that take a form
// alone are for the tests, and the program leaves them out).

#include "imaging/line.h"

#include <cstddef>
#include <cstdint>

#include "foundation/simd.h"
#include "imaging/img.h"

#if defined(VELK_SSE2)
#include <emmintrin.h>
#endif

LINEOffsets LINEShortOffsets;

namespace {

// Every line whose two differences both lie below a table's side is one of its
// side x side walks of at most side pixels, the same for every start and
// direction: for each walk the x and y steps taken by each of its pixels, as int16
// pairs. A walk of fewer pixels repeats its last one, which stores the same colour
// into it again. The short table (up to 7 steps each way) is what the offsets for
// an image's width are made from, and what the clipped short lines read; the
// medium one (up to 15) is drawn directly, one multiply-add by (x step, y step)
// giving four pixels' offsets from the start.
constexpr uint32_t shortSide = LINEShortSide;
constexpr uint32_t mediumSide = LINEMediumSide;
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
      LINEWalk walk{0, 0, 1, 1, xMajor ? adx : ady, xMajor ? ady : adx, (xMajor ? adx : ady) >> 1};
      int16_t* steps = walks[adx][ady].steps;
      for (uint32_t k = 0; k < side; ++k) {
        steps[2 * k] = static_cast<int16_t>(xMajor ? walk.major : walk.minor);
        steps[2 * k + 1] = static_cast<int16_t>(xMajor ? walk.minor : walk.major);
        if (k < walk.majorDiff) LINEStep(walk);
      }
    }
  }
}

// Builds both tables before any drawing can happen; built for size, as it runs once.
__attribute__((constructor(101), cold)) void buildWalkTables() {
  buildWalks(shortWalks);
  buildWalks(mediumWalks);
}

// The longest line drawn through the reciprocal below: n <= majorDiff (majorDiff
// + 1), so n majorDiff stays below 2^40 up to about 10 000 steps.
constexpr int32_t exactSteps = 8192;

// Stores pixels 0..majorDiff of a line from p (2 <= majorDiff <= exactSteps). No
// branch on the minor step, whose pattern the processor cannot predict: the error
// stays in 1..majorDiff, so after k steps the minor coordinate has moved
// floor(n / majorDiff) times, n = k minorDiff + majorDiff - error. The quotient
// is n times the reciprocal rounded up, shifted; that overshoots n / majorDiff
// by less than n / 2^40, which stays below 1 / majorDiff, so it is exact.
[[gnu::always_inline]] inline void lineReciprocal(uint32_t* p, int32_t majorDiff, int32_t minorDiff, ptrdiff_t majorStride, ptrdiff_t minorStride, uint32_t color) {
  const int32_t error = majorDiff >> 1;
  *p = color;
  const uint64_t reciprocal = ((uint64_t{1} << 40) + static_cast<uint64_t>(majorDiff) - 1) / static_cast<uint64_t>(majorDiff);
  const uint64_t perStep = static_cast<uint64_t>(minorDiff) * reciprocal;
  uint64_t n = static_cast<uint64_t>(majorDiff - error) * reciprocal;
  for (int32_t k = 0; k < majorDiff; ++k) {
    n += perStep;
    p += majorStride;
    p[static_cast<ptrdiff_t>(n >> 40) * minorStride] = color;
  }
}

#if defined(VELK_SSE2)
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

// The longest line whose pixels are found four at a time below.
constexpr int32_t vectorSteps = 255;

// lineReciprocal four pixels at a time, for majorDiff up to vectorSteps: n times
// the reciprocal 2^24 / majorDiff rounded up stays below 2^32 and its top byte is
// exactly the quotient: it overshoots n 2^24 / majorDiff by less than n, and
// n < 2^24 / majorDiff is less than what the fraction leaves. Each lane holds the
// pair (k, q) in 16-bit halves, so one multiply-add by (major stride, minor
// stride) gives its offset; lanes past the end are held at the last pixel,
// (majorDiff, minorDiff), and store it again.
[[gnu::always_inline]] inline void lineFour(uint32_t* p, int32_t majorDiff, int32_t minorDiff, ptrdiff_t majorStride, ptrdiff_t minorStride, uint32_t color) {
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

// Sixteen stores from the medium walk, four offsets a multiply-add with SSE2.
[[gnu::always_inline]] inline void drawMedium(IMG* image, int32_t row, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t adx, uint32_t ady, uint32_t color) {
  const int32_t stepX = x1 < x0 ? -1 : 1;
  const int32_t stepY = y1 < y0 ? -row : row;
  uint32_t* start = image->pixels + static_cast<ptrdiff_t>(y0) * row + x0;
  const StepWalk<mediumSide>& walk = mediumWalks[adx][ady];
#if defined(VELK_SSE2)
  const __m128i steps = pair(stepX, stepY);
  const auto* pairs = reinterpret_cast<const __m128i*>(walk.steps);
  for (uint32_t block = 0; block < mediumSide / 4; ++block) storeFour(start, _mm_madd_epi16(_mm_loadu_si128(pairs + block), steps), color);
#else
  for (uint32_t k = 0; k < mediumSide; ++k) start[walk.steps[2 * k] * stepX + walk.steps[2 * k + 1] * stepY] = color;
#endif
}

// From two steps on the error starts at 1 or more, so the walk takes exactly
// minorDiff minor steps: every pixel lies in the ends' box and is stored without a
// bounds test. The differences of two inside coordinates fit 32 bits.
[[gnu::always_inline]] inline bool drawInside(IMG* image, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t color) {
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
#if defined(VELK_SSE2)
  if (majorDiff <= vectorSteps && width <= INT16_MAX) {
    lineFour(p, majorDiff, minorDiff, majorStride, minorStride, color);
    return true;
  }
#endif
  lineReciprocal(p, majorDiff, minorDiff, majorStride, minorStride, color);
  return true;
}

#if defined(VELK_SSE2)
// For lines across an edge, on the last column or row, or wholly outside. The
// short walk's pixels as 16-bit (x, y) pairs, eight in two vectors: one compare
// finds those inside and one multiply-add gives their indices. Both coordinates
// move one way along the walk, so the pixels inside are one run of it; those
// outside store the run's first pixel again. The trivial rejection comes first: it
// passes over the lines wholly beyond an edge at once, and drops the one-step line
// along an axis that would step in from column or row -1.
[[gnu::always_inline]] inline void drawShortClipped(IMG* image, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t adx, uint32_t ady, uint32_t color) {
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

// The absolute value of a difference taken modulo 2^32.
uint32_t magnitude(uint32_t difference) {
  const auto sign = static_cast<uint32_t>(static_cast<int32_t>(difference) >> 31);
  return (difference ^ sign) - sign;
}

}  // namespace

__attribute__((noinline, cold)) void LINEBuildShortOffsets(uint32_t width) {
  constexpr auto reach = static_cast<int32_t>(shortSide) - 1;
  for (int32_t dx = -reach; dx <= reach; ++dx) {
    for (int32_t dy = -reach; dy <= reach; ++dy) {
      const int16_t* steps = shortWalks[dx < 0 ? -dx : dx][dy < 0 ? -dy : dy].steps;
      const int32_t stepX = dx < 0 ? -1 : 1;
      const int32_t stepY = dy < 0 ? -static_cast<int32_t>(width) : static_cast<int32_t>(width);
      int32_t* offsets = LINEShortOffsets.offsets[dx + reach][dy + reach];
      for (uint32_t k = 0; k < shortSide; ++k) offsets[k] = steps[2 * k] * stepX + steps[2 * k + 1] * stepY;
    }
  }
  LINEShortOffsets.width = width;
}

// Rows two to six of the table in order, then LINEPlain. Kept out of IMGLine, so
// that the short lines inside pay for none of its registers, and beside the forms
// it chooses among, so that the compiler builds them into it.
__attribute__((noinline)) void LINEOther(IMG* image, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t color) {
  const auto width = static_cast<uint32_t>(image->width);
  const auto height = static_cast<uint32_t>(image->height);
  const uint32_t adx = magnitude(static_cast<uint32_t>(x1) - static_cast<uint32_t>(x0));
  const uint32_t ady = magnitude(static_cast<uint32_t>(y1) - static_cast<uint32_t>(y0));
  const uint32_t steps = adx | ady;
#if defined(VELK_SSE2)
  if (steps < LINEShortSide && ((width | height) <= INT16_MAX) &&
      ((static_cast<uint32_t>(x0) + LINEPairReach) | (static_cast<uint32_t>(y0) + LINEPairReach)) < 2 * LINEPairReach)
    return drawShortClipped(image, x0, y0, x1, y1, adx, ady, color);
#endif
  const bool inside = (static_cast<uint32_t>(x0) < width) & (static_cast<uint32_t>(x1) < width) &
                      (static_cast<uint32_t>(y0) < height) & (static_cast<uint32_t>(y1) < height);
  // Both ends inside and 8 to 15 steps: from two steps on every pixel lies
  // between the ends (a one-step line can leave the image).
  if (inside && steps >= LINEShortSide && steps < LINEMediumSide && width <= INT16_MAX)
    return drawMedium(image, static_cast<int32_t>(width), x0, y0, x1, y1, adx, ady, color);
  if (inside && drawInside(image, x0, y0, x1, y1, color)) return;
  LINEPlain(image, x0, y0, x1, y1, color);
}

// Each form alone, as LINEOther would take it.
void LINEMedium(IMG* image, int32_t row, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t adx, uint32_t ady, uint32_t color) {
  drawMedium(image, row, x0, y0, x1, y1, adx, ady, color);
}

bool LINEInside(IMG* image, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t color) {
  return drawInside(image, x0, y0, x1, y1, color);
}

#if defined(VELK_SSE2)
void LINEShortClipped(IMG* image, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t adx, uint32_t ady, uint32_t color) {
  drawShortClipped(image, x0, y0, x1, y1, adx, ady, color);
}
#endif
