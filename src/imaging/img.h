// IMG: a 32-bit software image, pixels 0x00RRGGBB, row-major, row 0 at the top.
// The record owns its pixel buffer. Reading outside gives 0, writing outside is
// ignored; all drawing reaches the pixels through IMGPutPixel or IMGLine.
#pragma once

#include <cstdint>

struct IMG {
  int32_t width;     // pixels per row
  int32_t height;    // number of rows
  uint32_t* pixels;  // width * height pixels, or null after a failed resize
};

// Creates a 16 x 16 black image; null when memory runs out.
IMG* IMGNew();
// Frees the image and its pixels and nulls the caller's pointer.
void IMGFree(IMG** image);
// Replaces the buffer by a zero-filled one of width x height pixels.
void IMGResize(IMG* image, int32_t width, int32_t height);
// Sets every pixel to 0.
void IMGClear(IMG* image);
// Copies every pixel of source into destination; both must have the same size.
void IMGCopyPixels(const IMG* source, IMG* destination);
// Stores the colour at (x, y) when the point lies inside the image.
void IMGPutPixel(IMG* image, int32_t x, int32_t y, uint32_t color);
// Returns the pixel at (x, y), or 0 outside the image.
uint32_t IMGGetPixel(const IMG* image, int32_t x, int32_t y);
// Subtracts the colour from every pixel channel by channel, stopping at 0.
void IMGFade(IMG* image, uint32_t color);
// Draws the line from (x0, y0) to (x1, y1), both ends included; imaging/line.h
// says how its pixels are found.
void IMGLine(IMG* image, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t color);
// Draws the lines (x0[k], y0[k]) -> (x1[k], y1[k]) for k = 0..count-1 in that
// order, each as IMGLine would, all in one colour.
void IMGLines(IMG* image, const int32_t* x0, const int32_t* y0, const int32_t* x1, const int32_t* y1, int32_t count, uint32_t color);
// Reports a misuse ("IMG error") when the module's error switch is on.
void IMGError();
