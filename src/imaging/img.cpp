// IMG: the 32-bit software image every picture is drawn into: its buffer, pixel
// access and the whole-image operations, which run over the buffer directly (the
// fade a saturating byte subtraction where SSE2 is there, beside its plain form).
// Lines are drawn by imaging/line.cpp.

#include "imaging/img.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/cpu.h"
#include "foundation/report.h"
#include "foundation/simd.h"

#if defined(VELK_SSE2)
#include <immintrin.h>
#endif

namespace {

constexpr int32_t newSize = 16;
#if defined(VELK_SSE2)
// The vector fades keep every pixel's top byte zero.
constexpr uint32_t colorMask = 0x00FFFFFFu;
#endif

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

#if defined(VELK_SSE2)
// Fades the four pixels at p with a saturating byte subtraction.
void fadeBlock(uint32_t* p, __m128i fade, __m128i keep) {
  auto* block = reinterpret_cast<__m128i*>(p);
  _mm_storeu_si128(block, _mm_and_si128(_mm_subs_epu8(_mm_loadu_si128(block), fade), keep));
}
#endif

#if defined(VELK_WIDE)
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
#if defined(VELK_WIDE)
  if (CPUHasAVX2()) i = fadeWide(pixels, count, color);
#endif
#if defined(VELK_SSE2)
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

void IMGError() {
  velk::report(velk::Switch::Off, "IMG error\n");
}
