// LINE: how IMGLine and IMGLines (declared with the image in imaging/img.h) find a
// line's pixels. A line is one walk: from (x0, y0) one step at a time along the
// axis of the larger difference (y when they tie), the other coordinate stepping
// once the error, which starts at half the larger difference, runs out; so the
// pixels depend on the direction. LINEPlain draws that walk and nothing else.
// Every other form stores exactly its pixels, faster, for the lines it takes; they
// are tried from the top, the first in IMGLine and IMGLines (line.cpp), the others
// in LINEOther (line_sse2.cpp, beside the forms, so that they are built into it):
//
//   line (steps: differences)             form (line_sse2.cpp)        why
//   both ends left of the last column     the image width's offsets,  most of the show's lines:
//   and above the last row, <= 7 steps    eight stores                one load and store a pixel
//   <= 7 steps, across an edge, on the    16-bit (x, y) pairs, eight  one compare finds the pixels
//   last column or row, outside (SSE2)    in two vectors              inside, no test a pixel
//   both ends inside, 8 to 15 steps       the medium walk's steps     sixteen stores, no branch
//   both ends inside, 2 to 255 steps      four pixels a step, each    no branch a pixel
//   (SSE2)                                from a 24-bit reciprocal
//   both ends inside, 2 to 8192 steps     a 40-bit reciprocal         no branch on the minor step
//   any other                             LINEPlain (line.cpp): the   the reference; it walks only
//                                         walk of the part inside     the stretch inside
//
// A one-step line along an axis also steps across it, so it may leave the image
// from the last column or row: that is why the offsets take only ends left of
// and above those, and the reciprocal forms only two steps or more. The forms
// built on 16-bit pairs (the clipped short, the medium and the four-pixel ones)
// take only rows, and for the clipped one columns, of at most 32767 pixels.
#pragma once

#include <cstdint>

#include "foundation/simd.h"

struct IMG;

// One walk of a line: the coordinate that moves every step (major), the one that
// moves when the error runs out (minor), their steps and absolute differences.
struct LINEWalk {
  int64_t major;
  int64_t minor;
  int64_t majorStep;
  int64_t minorStep;
  uint64_t majorDiff;
  uint64_t minorDiff;
  int64_t error;
};

// Moves one step: the major coordinate always, the minor one once the error is
// used up. Without a branch: the borrow is all ones exactly then.
inline void LINEStep(LINEWalk& walk) {
  walk.major += walk.majorStep;
  walk.error -= static_cast<int64_t>(walk.minorDiff);
  const int64_t borrow = (walk.error - 1) >> 63;
  walk.error += static_cast<int64_t>(walk.majorDiff) & borrow;
  walk.minor += walk.minorStep & borrow;
}

// Draws the line by the plain walk alone, after the trivial rejection of a line
// with both ends beyond one edge; the image has pixels. Cold: the forms of the
// table take most lines, and their callers keep its path out of their way.
[[gnu::cold]] void LINEPlain(IMG* image, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t color);

// The short walks (up to 7 steps each way) as offsets into rows of one width, by
// dx + 7 and dy + 7 (the second index runs to 15 so that the first one scales by
// 16): a line inside takes its eight offsets from one cell. A walk of fewer pixels
// repeats its last one. Rebuilt whenever a line goes into an image of another
// width; drawing happens on one thread.
constexpr uint32_t LINEShortSide = 8;
struct LINEOffsets {
  uint32_t width;  // the width the offsets are for
  int32_t offsets[2 * LINEShortSide - 1][2 * LINEShortSide][LINEShortSide];
};
extern LINEOffsets LINEShortOffsets;
// The widest rows whose offsets fit 32 bits, 7 rows and 7 pixels at most.
constexpr uint32_t LINEWidestOffsets = uint32_t{1} << 28;
// Makes LINEShortOffsets for rows of the width; cold, as it runs once a width.
[[gnu::cold]] void LINEBuildShortOffsets(uint32_t width);

// The column that the ends of a line drawn from the offsets must lie left of: the
// last one, or 0 (no line) where the offsets cannot serve the width. The offsets are
// made ready for the width.
inline uint64_t LINEShortColumns(uint32_t width) {
  if (width > LINEWidestOffsets) return 0;
  if (width != LINEShortOffsets.width) LINEBuildShortOffsets(width);
  return uint64_t{width} - 1;
}

// Draws a line that the offsets do not take by the first of the table's other
// forms that takes it, else by LINEPlain; the image has pixels.
void LINEOther(IMG* image, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t color);

// The forms LINEOther chooses among, each alone, for the tests.
// The longest medium walk, exclusive: lines of 8 to 15 steps each way.
constexpr uint32_t LINEMediumSide = 16;
// Draws a line adx and ady (both below LINEMediumSide) apart from its medium walk,
// in an image of rows of row pixels (which fits 16 bits); every pixel lies inside.
void LINEMedium(IMG* image, int32_t row, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t adx, uint32_t ady, uint32_t color);
// Draws a line whose ends both lie inside without a bound test, unless it has fewer
// than two steps or more than 8192 (false: nothing drawn).
bool LINEInside(IMG* image, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t color);

#if defined(VELK_SSE2)
// How far from 0 the first end of a short line drawn from 16-bit pairs may lie,
// so that no pixel's coordinate wraps.
constexpr uint32_t LINEPairReach = 1u << 14;
// Draws a line of at most 7 steps each way, adx and ady apart, in an image of at
// most INT16_MAX pixels each way, from a first end within LINEPairReach of 0.
void LINEShortClipped(IMG* image, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t adx, uint32_t ady, uint32_t color);
#endif
