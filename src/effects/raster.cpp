// RASTER: a colour table painted over an image as vertical lines, one entry per
// column. The scrollers scene drops its rainbow bars into the table every frame and
// paints it as the background, which also clears the frame image.

#include "effects/raster.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/report.h"
#include "foundation/wrap.h"
#include "imaging/img.h"

namespace {

constexpr int32_t newCount = 256;  // one entry per column of the display

// Allocates a zero-filled table of count colours, or null.
uint32_t* newTable(int32_t count) {
  return static_cast<uint32_t*>(std::calloc(static_cast<size_t>(count), sizeof(uint32_t)));
}

// The table index of column x: (phase + x) mod count, kept in 0..count-1 whatever
// the sign of phase, so the table is never read outside its entries.
int32_t entryOf(int32_t phase, int32_t x, int32_t count) {
  return WRAPMod(int64_t{phase} + x, count);
}

}  // namespace

RASTER* RASTERNew() {
  RASTER* raster = static_cast<RASTER*>(std::calloc(1, sizeof(RASTER)));
  if (raster == nullptr) { RASTERError(); return nullptr; }
  raster->colors = newTable(newCount);
  if (raster->colors == nullptr) { std::free(raster); RASTERError(); return nullptr; }
  raster->count = newCount;
  return raster;
}

void RASTERFree(RASTER** raster) {
  if (raster == nullptr || *raster == nullptr) { RASTERError(); return; }
  std::free((*raster)->colors);
  std::free(*raster);
  *raster = nullptr;
}

// Replaces the table by count black entries; a failed allocation leaves no table
// and count 0, so that no caller takes the missing table for one of count entries.
void RASTERResize(RASTER* raster, int32_t count) {
  if (raster == nullptr) { RASTERError(); return; }
  if (count < 1) { RASTERError(); return; }
  std::free(raster->colors);
  raster->colors = newTable(count);
  raster->count = raster->colors != nullptr ? count : 0;
  raster->phase = 0;
}

void RASTERClear(RASTER* raster) {
  if (raster == nullptr || raster->colors == nullptr) { RASTERError(); return; }
  for (int32_t i = 0; i < raster->count; ++i) raster->colors[i] = 0;
}

// Paints every column of the image, top to bottom, with its table entry. Every
// row is then the same, so the first is painted and copied into the others.
void RASTERDrawColumns(const RASTER* raster, IMG* image) {
  if (raster == nullptr || raster->colors == nullptr) { RASTERError(); return; }
  if (image == nullptr || image->pixels == nullptr) { RASTERError(); return; }
  if (raster->count < 1) { RASTERError(); return; }
  if (image->width <= 0 || image->height <= 0) return;
  uint32_t* row = image->pixels;
  int32_t entry = entryOf(raster->phase, 0, raster->count);
  for (int32_t x = 0; x < image->width; ++x) {
    row[x] = raster->colors[entry];
    entry = entry + 1 < raster->count ? entry + 1 : 0;
  }
  const auto width = static_cast<size_t>(image->width);
  for (int32_t y = 1; y < image->height; ++y)
    std::memcpy(row + static_cast<size_t>(y) * width, row, width * sizeof(uint32_t));
}

// Paints column x from y0 to y1 inclusive, both clipped to the image's rows.
void RASTERVLine(IMG* image, uint32_t color, int32_t x, int32_t y0, int32_t y1) {
  if (image == nullptr) { IMGError(); return; }
  if (x < 0 || x >= image->width) return;
  if (y0 < 0) y0 = 0;
  if (y1 > image->height - 1) y1 = image->height - 1;
  for (int32_t y = y0; y <= y1; ++y) IMGPutPixel(image, x, y, color);
}

void RASTERError() {
  velk::report(velk::Switch::Off, "RASTER error\n");
}
