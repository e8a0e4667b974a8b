// The vector forms of the transforms in vector/transform.h: points four at a time
// with SSE2 (the browser's through WebAssembly SIMD), and strokes with their boxes
// with AVX2 where the processor has it. Each gives exactly the values of
// TRANSFORMPoint, which the tests compare them with.

#include "vector/transform.h"

#include <cstdint>

#include "foundation/simd.h"
#include "vector/box2d.h"

#if defined(VELK_SSE2)
#include <emmintrin.h>
#endif
#if defined(VELK_WIDE)
#include <immintrin.h>
#endif

#if defined(VELK_SSE2)
namespace {

// The two factors of one output coordinate, x fx + y fy, in the form the 16-bit
// multiply-add takes over (x, y) pairs: f = high 2^16 + low modulo 2^32, low its
// signed low half; of high only the low 16 bits count, as it is multiplied by 2^16.
struct Halves {
  __m128i low;
  __m128i high;
};
Halves halves(int32_t fx, int32_t fy) {
  const auto split = [](int32_t f, uint32_t& low, uint32_t& high) {
    const auto l = static_cast<int16_t>(f);
    low = static_cast<uint16_t>(l);
    high = static_cast<uint16_t>((static_cast<uint32_t>(f) - static_cast<uint32_t>(l)) >> 16);
  };
  uint32_t lowX, highX, lowY, highY;
  split(fx, lowX, highX);
  split(fy, lowY, highY);
  return Halves{_mm_set1_epi32(static_cast<int32_t>(lowX | lowY << 16)), _mm_set1_epi32(static_cast<int32_t>(highX | highY << 16))};
}

// x fx + y fy modulo 2^32 in each lane of (x, y) pairs of 16 bits; the sum of two
// 16-bit products wraps just as the 32-bit arithmetic does.
__m128i dot(__m128i pairs, const Halves& f) {
  return _mm_add_epi32(_mm_madd_epi16(pairs, f.low), _mm_slli_epi32(_mm_madd_epi16(pairs, f.high), 16));
}

}  // namespace

// With no rotation the cross factors are 0 and nothing is shifted, which leaves
// the scaled values exact as TRANSFORMPoint does.
int32_t TRANSFORMFour(const TRANSFORM& t, const int32_t* x, const int32_t* y, int32_t* toX, int32_t* toY, int32_t count) {
  const Halves fx = halves(t.xx, t.xy), fy = halves(t.yx, t.yy);
  const __m128i offsetX = _mm_set1_epi32(t.offset.x), offsetY = _mm_set1_epi32(t.offset.y);
  const __m128i by = _mm_cvtsi32_si128(t.rotates ? 15 : 0);
  const __m128i bias = _mm_set1_epi32(0x8000), low16 = _mm_set1_epi32(0xFFFF);
  int32_t i = 0;
  for (; i + 4 <= count; i += 4) {
    const __m128i px = _mm_loadu_si128(reinterpret_cast<const __m128i*>(x + i));
    const __m128i py = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y + i));
    // A value fits 16 bits when adding 2^15 leaves its upper half 0.
    const __m128i biased = _mm_or_si128(_mm_add_epi32(px, bias), _mm_add_epi32(py, bias));
    if ((_mm_movemask_epi8(_mm_cmpeq_epi16(biased, _mm_setzero_si128())) & 0xCCCC) != 0xCCCC) break;
    const __m128i pairs = _mm_or_si128(_mm_and_si128(px, low16), _mm_slli_epi32(py, 16));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(toX + i), _mm_add_epi32(_mm_sra_epi32(dot(pairs, fx), by), offsetX));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(toY + i), _mm_add_epi32(_mm_sra_epi32(dot(pairs, fy), by), offsetY));
  }
  return i;
}
#endif

#if defined(VELK_WIDE)
namespace {

// Four values from at in the low half and four from at + count in the high half.
__attribute__((target("avx2"))) __m256i loadHalves(const int32_t* at, int32_t count) {
  const auto* low = reinterpret_cast<const __m128i*>(at);
  const auto* high = reinterpret_cast<const __m128i*>(at + count);
  return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(low)), _mm_loadu_si128(high), 1);
}
// The low half to low, the high half to high.
__attribute__((target("avx2"))) void storeHalves(int32_t* low, int32_t* high, __m256i v) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(low), _mm256_castsi256_si128(v));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(high), _mm256_extracti128_si256(v, 1));
}

}  // namespace

// AVX2's 32-bit products wrap as WRAPMul does. Four strokes at a time: their
// starts in the low half of a register and their ends in the high half, so that
// the transformed halves, regrouped into the starts' x and y and the ends' x and
// y, give each stroke's box by one lane-wise minimum and maximum. The box around
// them all is kept as the smallest left and top and the largest right and bottom
// in the two halves of two registers.
__attribute__((target("avx2"))) BOX2D TRANSFORMStrokesWide(const TRANSFORM& t, const int32_t* x, const int32_t* y, int32_t* toX, int32_t* toY,
                                                           int32_t count, int32_t* edges) {
  const __m256i xx = _mm256_set1_epi32(t.xx), xy = _mm256_set1_epi32(t.xy), yx = _mm256_set1_epi32(t.yx), yy = _mm256_set1_epi32(t.yy);
  const __m256i offsetX = _mm256_set1_epi32(t.offset.x), offsetY = _mm256_set1_epi32(t.offset.y);
  const __m128i by = _mm_cvtsi32_si128(t.rotates ? 15 : 0);
  __m256i least = _mm256_set1_epi32(INT32_MAX), most = _mm256_set1_epi32(INT32_MIN);
  for (int32_t k = 0; k < count; k += 4) {
    const __m256i px = loadHalves(x + k, count), py = loadHalves(y + k, count);
    const __m256i qx = _mm256_add_epi32(_mm256_sra_epi32(_mm256_add_epi32(_mm256_mullo_epi32(px, xx), _mm256_mullo_epi32(py, xy)), by), offsetX);
    const __m256i qy = _mm256_add_epi32(_mm256_sra_epi32(_mm256_add_epi32(_mm256_mullo_epi32(px, yx), _mm256_mullo_epi32(py, yy)), by), offsetY);
    storeHalves(toX + k, toX + count + k, qx);
    storeHalves(toY + k, toY + count + k, qy);
    const __m256i starts = _mm256_permute2x128_si256(qx, qy, 0x20), ends = _mm256_permute2x128_si256(qx, qy, 0x31);
    const __m256i low = _mm256_min_epi32(starts, ends), high = _mm256_max_epi32(starts, ends);
    storeHalves(edges + k, edges + count + k, low);
    storeHalves(edges + 2 * count + k, edges + 3 * count + k, high);
    least = _mm256_min_epi32(least, low);
    most = _mm256_max_epi32(most, high);
  }
  least = _mm256_min_epi32(least, _mm256_shuffle_epi32(least, 0x4E));
  least = _mm256_min_epi32(least, _mm256_shuffle_epi32(least, 0xB1));
  most = _mm256_max_epi32(most, _mm256_shuffle_epi32(most, 0x4E));
  most = _mm256_max_epi32(most, _mm256_shuffle_epi32(most, 0xB1));
  return BOX2D{_mm256_cvtsi256_si32(least), _mm256_extract_epi32(least, 4), _mm256_cvtsi256_si32(most), _mm256_extract_epi32(most, 4)};
}
#endif
