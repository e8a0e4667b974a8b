// IMGFXWIDE: glow and blur rows with AVX-512 bytes, sixteen pixels to a register.
// Rows of whole blocks of at least 96 pixels are streamed (the others take the
// SSE2 forms). Each block is loaded once, on its own boundary; the neighbours at
// -2 .. +2 come from the blocks beside it with valignd, and both filters build
// on sums of neighbouring pairs made once per block, so a row streams through a
// few registers of blocks and the one-pass form needs no row between its filters.
//
// The glow adds the four shifted neighbours (each at most 63, so their sum fits
// a byte) to the centre with saturation, the clamp at 255. The blur
// (a + b + 4c + d + e) / 8, rounded down, is built from averages of two bytes.
// vpavgb rounds up; on complemented bytes (255 - v) it gives the complement of
// the average rounded down, so the blur works on the complement of its input
// throughout: with h1 = (a + b) / 2 and h2 = (d + e) / 2 rounded down and r1, r2
// the bits they dropped, (a + b + d + e) / 4 = (h1 + h2 + (r1 & r2)) / 2 rounded
// down, and the blur is that plus c, halved and rounded down. The glow hands the
// blur its complement directly: 255 - min(255, c + n) is 255 - c less n, saturated.

#include "imaging/imgfxwide.h"

#include <type_traits>

#include "foundation/cpu.h"
#include "foundation/simd.h"

#if defined(VELK_WIDE)
// g++ 12's AVX-512 intrinsics pass an undefined register as the unused merge
// source and then warn that it is (or may be) used uninitialized.
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#endif

#if defined(VELK_WIDE)

namespace {

#define WIDE __attribute__((target("avx512f,avx512bw")))

constexpr int32_t step = 16;      // pixels per register
constexpr int32_t minWidth = 96;  // six blocks: the one pass's stream is that long

// Each pixel's right neighbour: block's lanes 1..15, then next's lane 0.
WIDE inline __m512i rightOf(__m512i block, __m512i next) { return _mm512_alignr_epi32(next, block, 1); }
// Each pixel's second left neighbour: previous's lanes 14, 15, then block's 0..13.
WIDE inline __m512i secondLeftOf(__m512i block, __m512i previous) { return _mm512_alignr_epi32(block, previous, 14); }

WIDE inline __m512i complement(__m512i v) { return _mm512_ternarylogic_epi32(v, v, v, 0x55); }

// The glow: takes source block j and gives the complement of glowed block j - 2
// (its top bytes undefined). It keeps blocks j - 1 and j - 2 of the source, the
// shifted block j - 1, and the pair sums t[x] + t[x + 1] of blocks j - 2 and j - 3.
struct GlowStage {
  __m128i count;
  __m512i keep, source1, source2, shifted1, pairs2, pairs3;

  // Black before the row.
  WIDE explicit GlowStage(int32_t shift)
      : count(_mm_cvtsi32_si128(shift)), keep(_mm512_set1_epi8(static_cast<char>(0xFF >> shift))),
        source1(_mm512_setzero_si512()), source2(source1), shifted1(source1), pairs2(source1), pairs3(source1) {}

  WIDE inline __m512i shifting(__m512i source) const { return _mm512_and_si512(_mm512_srl_epi16(source, count), keep); }
  WIDE inline __m512i next(__m512i source) { return next(source, shifting(source)); }
  // The same with source's shifted block made beforehand.
  WIDE inline __m512i next(__m512i source, __m512i shifted) {
    const __m512i pairs1 = _mm512_add_epi8(shifted1, rightOf(shifted1, shifted));
    // t[x-2] + t[x-1] + t[x+1] + t[x+2] as the pair at x - 2 and the pair at x + 1.
    const __m512i sides = _mm512_add_epi8(secondLeftOf(pairs2, pairs3), rightOf(pairs2, pairs1));
    const __m512i glowed = _mm512_subs_epu8(complement(source2), sides);
    source2 = source1;
    source1 = source;
    shifted1 = shifted;
    pairs3 = pairs2;
    pairs2 = pairs1;
    return glowed;
  }
};

// The blur: takes the complement of block i and gives blurred block i - 2, top
// bytes 0. It keeps complemented blocks i - 1 and i - 2, and for blocks i - 2 and
// i - 3 the complemented pair averages h[x] = (v[x] + v[x + 1]) / 2 rounded down
// and the bits they dropped.
struct BlurStage {
  __m512i one, colour, block1, block2, halves2, halves3, dropped2, dropped3;

  // Black (complement all ones) before the row.
  WIDE BlurStage()
      : one(_mm512_set1_epi8(1)), colour(_mm512_set1_epi32(0x00FFFFFF)), block1(_mm512_set1_epi32(-1)),
        block2(block1), halves2(block1), halves3(block1), dropped2(_mm512_setzero_si512()), dropped3(dropped2) {}

  WIDE inline __m512i next(__m512i block) {
    const __m512i right = rightOf(block1, block);
    const __m512i halves1 = _mm512_avg_epu8(block1, right);
    const __m512i dropped1 = _mm512_ternarylogic_epi32(block1, right, one, 0x28);  // (a ^ b) & 1
    const __m512i h1 = secondLeftOf(halves2, halves3);
    const __m512i r1 = secondLeftOf(dropped2, dropped3);
    const __m512i h2 = rightOf(halves2, halves1);
    const __m512i r2 = rightOf(dropped2, dropped1);
    // The complemented quarter: the average of h1 and h2 rounded down, less one
    // where it is odd and both dropped bits are 1 (then it rounds up).
    const __m512i odd = _mm512_and_si512(_mm512_ternarylogic_epi32(h1, h2, r1, 0x28), r2);
    const __m512i quarter = _mm512_sub_epi8(_mm512_avg_epu8(h1, h2), odd);
    const __m512i blurred = _mm512_andnot_si512(_mm512_avg_epu8(quarter, block2), colour);
    block2 = block1;
    block1 = block;
    halves3 = halves2;
    halves2 = halves1;
    dropped3 = dropped2;
    dropped2 = dropped1;
    return blurred;
  }
};

// Streams a row of whole blocks through pass, which takes source block j and
// gives result block j - delay; its second argument, a constant, says that block
// j - lag (the glow's result in the one pass) lies beyond an end of the row, so
// that the work on it drops out. Plain loops: the first blocks only fill the
// stream, the middle ones give results, and the black beyond the end gives the
// last ones. When it fades, each source block is stored in faded, faded by
// fading, once it has been read.
template <int32_t delay, bool fades, int32_t lag = 2, typename Pass>
WIDE inline void streamRow(const uint32_t* source, uint32_t* destination, int32_t blocks, Pass&& pass,
                           uint32_t* faded, __m512i fading) {
  const auto load = [&](int32_t j) WIDE {
    const __m512i block = _mm512_loadu_si512(source + j * step);
    if (fades) _mm512_storeu_si512(faded + j * step, _mm512_subs_epu8(block, fading));
    return block;
  };
#pragma GCC unroll 1
  for (int32_t j = 0; j < lag; ++j) pass(load(j), std::true_type{});
#pragma GCC unroll 1
  for (int32_t j = lag; j < delay; ++j) pass(load(j), std::false_type{});
#pragma GCC unroll 1
  for (int32_t j = delay; j < blocks; ++j)
    _mm512_storeu_si512(destination + (j - delay) * step, pass(load(j), std::false_type{}));
#pragma GCC unroll 1
  for (int32_t j = blocks; j < blocks + lag; ++j)
    _mm512_storeu_si512(destination + (j - delay) * step, pass(_mm512_setzero_si512(), std::false_type{}));
#pragma GCC unroll 1
  for (int32_t j = blocks + lag; j < blocks + delay; ++j)
    _mm512_storeu_si512(destination + (j - delay) * step, pass(_mm512_setzero_si512(), std::true_type{}));
}

}  // namespace

bool IMGFXWideFits(int32_t width) { return width % step == 0 && width >= minWidth && CPUHasAVX512BW(); }

WIDE void IMGFXWideGlowRow(const uint32_t* source, uint32_t* destination, int32_t width, int32_t shift) {
  GlowStage glow(shift);
  const __m512i colour = _mm512_set1_epi32(0x00FFFFFF);
  streamRow<2, false>(source, destination, width / step, [&](__m512i block, auto) WIDE {
    return _mm512_andnot_si512(glow.next(block), colour);
  }, nullptr, colour);
}

WIDE void IMGFXWideBlurRow(const uint32_t* source, uint32_t* destination, int32_t width) {
  BlurStage blur;
  streamRow<2, false>(source, destination, width / step, [&](__m512i block, auto) WIDE {
    return blur.next(complement(block));
  }, nullptr, _mm512_setzero_si512());
}

WIDE void IMGFXWideGlowBlurRow(const uint32_t* source, uint32_t* destination, int32_t width, int32_t shift,
                               uint32_t* faded, uint32_t fade) {
  GlowStage glow(shift);
  BlurStage blur;
  const __m512i black = _mm512_set1_epi32(-1);  // complemented
  // A saturating subtraction of 255 from the top byte makes it 0, as the fade does.
  const __m512i fading = _mm512_set1_epi32(static_cast<int>(fade | 0xFF000000u));
  // Each step works on three blocks at once: it shifts the block it is given,
  // glows the one before with the shift made in the step before, and blurs the
  // glow made in the step before. A step's blocks depend on one another only
  // through the registers kept between steps, whose values are ready when the
  // step begins, so the processor need not hold a step's work back waiting for
  // the long chain of the three stages one after another.
  __m512i glowed = black, previous = _mm512_setzero_si512(), shifted = previous;
  const auto pass = [&](__m512i block, auto beyond) WIDE {
    const __m512i blurred = blur.next(glowed);
    const __m512i next = glow.next(previous, shifted);
    glowed = beyond ? black : next;  // the glow of the black beyond an end is black
    previous = block;
    shifted = glow.shifting(block);
    return blurred;
  };
  // Without a fade the faded blocks go to the destination, where each block is
  // written again with its result later in the row.
  streamRow<6, true, 3>(source, destination, width / step, pass, faded != nullptr ? faded : destination, fading);
}

#else

bool IMGFXWideFits(int32_t) { return false; }
void IMGFXWideGlowRow(const uint32_t*, uint32_t*, int32_t, int32_t) {}
void IMGFXWideBlurRow(const uint32_t*, uint32_t*, int32_t) {}
void IMGFXWideGlowBlurRow(const uint32_t*, uint32_t*, int32_t, int32_t, uint32_t*, uint32_t) {}

#endif
