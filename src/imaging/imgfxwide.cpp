// IMGFXWIDE: glow and blur rows with AVX-512 bytes. The glow adds the four
// shifted neighbours (each at most 63, so their sum fits a byte) and then the
// centre with a saturating add, which is the clamp at 255. The blur
// (a + b + 4c + d + e) / 8, rounded down, is built from averages of two bytes:
// with h1 = (a + b) / 2 and h2 = (d + e) / 2 rounded down and r1, r2 the bits
// they dropped, (a + b + d + e) / 4 = (h1 + h2 + (r1 & r2)) / 2 rounded down, and
// the blur is that plus c, halved and rounded down; every step stays in a byte.

#include "imaging/imgfxwide.h"

#include "foundation/cpu.h"

#include <type_traits>

// Only on x86-64, where the processor is asked (the browser build's SSE2 forms are
// WebAssembly SIMD, which has no AVX-512).
#if defined(__SSE2__) && !defined(VELK_NO_SSE2) && defined(__GNUC__) && defined(__x86_64__)
#define IMGFX_WIDE 1
#include <immintrin.h>
#endif

#if defined(IMGFX_WIDE)

namespace {

#define WIDE __attribute__((target("avx512f,avx512bw")))

constexpr int32_t step = 16;  // pixels per register

// The lanes of a block at column start that lie inside 0..width-1.
WIDE inline __mmask16 inside(int32_t start, int32_t width) {
  const int32_t low = start < 0 ? -start : 0;
  const int32_t high = width - start < step ? width - start : step;
  if (high <= low) return 0;
  return static_cast<__mmask16>(((1u << high) - 1u) & ~((1u << low) - 1u));
}

// Sixteen pixels from column start; under a mask those outside the row read as 0.
template <bool masked>
WIDE inline __m512i load(const uint32_t* row, int32_t start, int32_t width) {
  if (!masked) return _mm512_loadu_si512(row + start);
  return _mm512_maskz_loadu_epi32(inside(start, width), row + start);
}

// The pixels stored at column x, under a mask only those inside the row.
template <bool masked>
WIDE inline void store(uint32_t* row, int32_t x, int32_t width, __m512i block) {
  if (!masked) _mm512_storeu_si512(row + x, block);
  else _mm512_mask_storeu_epi32(row + x, inside(x, width), block);
}

// The bytes' sum halved and rounded down: the rounded-up average less the bit
// it added, which is also the bit the halving dropped.
WIDE inline __m512i halfSum(__m512i a, __m512i b, __m512i& dropped, __m512i one) {
  dropped = _mm512_and_si512(_mm512_xor_si512(a, b), one);
  return _mm512_sub_epi8(_mm512_avg_epu8(a, b), dropped);
}

template <bool masked>
WIDE inline __m512i glowBlock(const uint32_t* s, int32_t x, int32_t width, __m128i count, __m512i keep) {
  const __m512i l2 = _mm512_and_si512(_mm512_srl_epi16(load<masked>(s, x - 2, width), count), keep);
  const __m512i l1 = _mm512_and_si512(_mm512_srl_epi16(load<masked>(s, x - 1, width), count), keep);
  const __m512i r1 = _mm512_and_si512(_mm512_srl_epi16(load<masked>(s, x + 1, width), count), keep);
  const __m512i r2 = _mm512_and_si512(_mm512_srl_epi16(load<masked>(s, x + 2, width), count), keep);
  const __m512i sides = _mm512_add_epi8(_mm512_add_epi8(l2, l1), _mm512_add_epi8(r1, r2));
  return _mm512_and_si512(_mm512_adds_epu8(load<masked>(s, x, width), sides), _mm512_set1_epi32(0x00FFFFFF));
}

template <bool masked>
WIDE inline __m512i blurBlock(const uint32_t* s, int32_t x, int32_t width) {
  const __m512i one = _mm512_set1_epi8(1);
  __m512i r1;
  __m512i r2;
  __m512i dropped;
  const __m512i h1 = halfSum(load<masked>(s, x - 2, width), load<masked>(s, x - 1, width), r1, one);
  const __m512i h2 = halfSum(load<masked>(s, x + 1, width), load<masked>(s, x + 2, width), r2, one);
  // The average of h1 and h2 rounds up; it stays so only where r1 & r2 is 1.
  const __m512i odd = _mm512_and_si512(_mm512_xor_si512(h1, h2), _mm512_xor_si512(_mm512_and_si512(r1, r2), one));
  const __m512i quarter = _mm512_sub_epi8(_mm512_avg_epu8(h1, h2), odd);
  return _mm512_and_si512(halfSum(quarter, load<masked>(s, x, width), dropped, one), _mm512_set1_epi32(0x00FFFFFF));
}

// Walks a row in blocks: those that reach beyond either end under masks, the
// others with plain loads and stores.
template <typename Block>
WIDE inline void walkRow(uint32_t* destination, int32_t width, const Block& block) {
  for (int32_t x = 0; x < width; x += step) {
    if (x >= 2 && x + step + 2 <= width) store<false>(destination, x, width, block(x, std::false_type{}));
    else store<true>(destination, x, width, block(x, std::true_type{}));
  }
}

}  // namespace

bool IMGFXWideReady() { return CPUHasAVX512BW(); }

WIDE void IMGFXWideGlowRow(const uint32_t* source, uint32_t* destination, int32_t width, int32_t shift) {
  const __m128i count = _mm_cvtsi32_si128(shift);
  const __m512i keep = _mm512_set1_epi8(static_cast<char>(0xFF >> shift));
  walkRow(destination, width, [&](int32_t x, auto masked) WIDE {
    return glowBlock<decltype(masked)::value>(source, x, width, count, keep);
  });
}

WIDE void IMGFXWideBlurRow(const uint32_t* source, uint32_t* destination, int32_t width) {
  walkRow(destination, width, [&](int32_t x, auto masked) WIDE {
    return blurBlock<decltype(masked)::value>(source, x, width);
  });
}

#else

bool IMGFXWideReady() { return false; }
void IMGFXWideGlowRow(const uint32_t*, uint32_t*, int32_t, int32_t) {}
void IMGFXWideBlurRow(const uint32_t*, uint32_t*, int32_t) {}

#endif
