// RASTER: a table of colours, one per image column, painted over a whole image as
// vertical lines; column x shows entry (phase + x) mod count.
#pragma once

#include <cstdint>

struct IMG;

struct RASTER {
  int32_t count;     // entries of the colour table
  int32_t phase;     // table index painted in column 0
  uint32_t* colors;  // the table, owned; the owner writes entries directly
};

// Creates a raster of 256 black entries, phase 0; null when memory runs out.
RASTER* RASTERNew();
// Frees the table and the record and nulls the caller's pointer.
void RASTERFree(RASTER** raster);
// Replaces the table by count zero entries and sets phase to 0; when memory runs
// out it leaves no table and count 0.
void RASTERResize(RASTER* raster, int32_t count);
// Sets every entry to 0.
void RASTERClear(RASTER* raster);
// Paints every column of the image with its table entry, top to bottom.
void RASTERDrawColumns(const RASTER* raster, IMG* image);
// Paints column x from y0 to y1 (clipped to the image) in the colour.
void RASTERVLine(IMG* image, uint32_t color, int32_t x, int32_t y0, int32_t y1);
// Reports a misuse ("RASTER error") when the module's error switch is on.
void RASTERError();
