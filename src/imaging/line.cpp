// Lines: the plain walk, which every other form must match, and IMGLine and
// IMGLines, which draw the short lines inside from their offsets and hand every
// other to LINEOther (imaging/line.h has the table of which form draws which line).

#include "imaging/line.h"

#include <cstddef>
#include <cstdint>

#include "imaging/img.h"

namespace {

// Moves count steps at once. Past a start at 0 (only one-step lines have it), the
// error stays in 1..majorDiff, so the minor steps taken are the borrows of
// error - 1 - count * minorDiff into that range.
void skip(LINEWalk& walk, uint64_t count) {
  if (count == 0) return;
  if (walk.error <= 0) {
    LINEStep(walk);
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
bool insideSteps(const LINEWalk& walk, int64_t extent, int64_t& first, int64_t& last) {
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
void walkLine(IMG* image, LINEWalk walk, bool xMajor, uint32_t color) {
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
    LINEStep(walk);
  }
}

// Draws a line through the first form of the table that takes it. A line of at
// most 7 steps each way whose ends lie left of the last column and above the last
// row is drawn from its offsets here; any other goes to LINEOther. Each bound test
// subtracts in 64 bits, negative exactly when the value lies below the bound, so
// that the six tests are one sign. Width and height are the image's, columns from
// LINEShortColumns.
inline __attribute__((always_inline)) void line(IMG* image, uint32_t width, uint64_t columns, uint32_t height, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t color) {
  constexpr uint64_t cells = 2 * LINEShortSide - 1;
  const uint64_t cellX = static_cast<uint32_t>(x1) - static_cast<uint32_t>(x0) + (LINEShortSide - 1);
  const uint64_t cellY = static_cast<uint32_t>(y1) - static_cast<uint32_t>(y0) + (LINEShortSide - 1);
  const uint64_t rows = uint64_t{height} - 1;
  const uint64_t below = ((uint64_t{static_cast<uint32_t>(x0)} - columns) & (uint64_t{static_cast<uint32_t>(x1)} - columns) &
                          (uint64_t{static_cast<uint32_t>(y0)} - rows) & (uint64_t{static_cast<uint32_t>(y1)} - rows) &
                          (cellX - cells) & (cellY - cells));
  if (static_cast<int64_t>(below) >= 0) return LINEOther(image, x0, y0, x1, y1, color);
  const int32_t* offsets = LINEShortOffsets.offsets[cellX][cellY];
  uint32_t* start = image->pixels + static_cast<ptrdiff_t>(y0) * width + x0;
#if defined(__GNUC__) && defined(__x86_64__)
  // The start in a register of its own, so that each store adds only its offset to it.
  asm("" : "+r"(start));
#endif
  for (uint32_t k = 0; k < LINEShortSide; ++k) start[offsets[k]] = color;
}

}  // namespace

// The trivial rejection when both ends lie beyond one edge, then the walk of the
// part whose major coordinate lies inside the image. Built for size: the forms of
// the table take most lines, and few are left for it.
__attribute__((noinline, cold)) void LINEPlain(IMG* image, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t color) {
  if ((x0 < 0 && x1 < 0) || (y0 < 0 && y1 < 0)) return;
  if ((x0 >= image->width && x1 >= image->width) || (y0 >= image->height && y1 >= image->height)) return;
  const int64_t dx = static_cast<int64_t>(x1) - x0;
  const int64_t dy = static_cast<int64_t>(y1) - y0;
  const int64_t sx = dx < 0 ? -1 : 1;
  const int64_t sy = dy < 0 ? -1 : 1;
  const auto adx = static_cast<uint64_t>(dx * sx);
  const auto ady = static_cast<uint64_t>(dy * sy);
  if (adx > ady) walkLine(image, LINEWalk{x0, y0, sx, sy, adx, ady, static_cast<int64_t>(adx >> 1)}, true, color);
  else walkLine(image, LINEWalk{y0, x0, sy, sx, ady, adx, static_cast<int64_t>(ady >> 1)}, false, color);
}

void IMGLine(IMG* image, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t color) {
  if (image == nullptr || image->pixels == nullptr) { IMGError(); return; }
  const auto width = static_cast<uint32_t>(image->width);
  line(image, width, LINEShortColumns(width), static_cast<uint32_t>(image->height), x0, y0, x1, y1, color);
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
  const uint64_t columns = LINEShortColumns(width);
  for (int32_t k = 0; k < count; ++k) line(image, width, columns, height, x0[k], y0[k], x1[k], y1[k], color);
}
