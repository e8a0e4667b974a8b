// PNGWrite: saves a 0x00RRGGBB pixel buffer as an 8-bit RGB PNG file through libpng,
// enlarged by nearest neighbour. libpng reports errors by longjmp, so everything
// that must be released afterwards is set up before the setjmp point.

#include "pngwrite.h"

#include "outfile.h"

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <png.h>

namespace {

// libpng keeps rows and widths in 32-bit values; stay well inside them.
constexpr int64_t maxSide = 1000000;

// libpng's own handlers print to standard error; the caller reports failures itself.
void quietError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void quietWarning(png_structp, png_const_charp) {}

// Fills one output row of width * scale RGB triples from a source row.
void expandRow(const uint32_t* source, int width, int scale, png_byte* row) {
  for (int x = 0; x < width; ++x) {
    const uint32_t pixel = source[x];
    const png_byte red = static_cast<png_byte>(pixel >> 16);
    const png_byte green = static_cast<png_byte>(pixel >> 8);
    const png_byte blue = static_cast<png_byte>(pixel);
    for (int k = 0; k < scale; ++k) {
      *row++ = red;
      *row++ = green;
      *row++ = blue;
    }
  }
}

// Runs the libpng calls; false when libpng gave up. Only plain values live across
// the setjmp point, so the jump back leaves nothing half-released.
bool writeImage(png_structp png, png_infop info, std::FILE* file, const uint32_t* pixels,
                int width, int height, int scale, png_byte* row) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_init_io(png, file);
  const auto outWidth = static_cast<png_uint_32>(width * scale);
  const auto outHeight = static_cast<png_uint_32>(height * scale);
  png_set_IHDR(png, info, outWidth, outHeight, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    expandRow(pixels + static_cast<int64_t>(y) * width, width, scale, row);
    for (int k = 0; k < scale; ++k) png_write_row(png, row);
  }
  png_write_end(png, info);
  return true;
}

}  // namespace

// Writes the enlarged picture to path; when anything fails, removes the file again
// if this call made it (never a device, a FIFO or a file swapped in meanwhile).
bool PNGWrite(const char* path, const uint32_t* pixels, int width, int height, int scale) {
  if (path == nullptr || pixels == nullptr) return false;
  if (width <= 0 || height <= 0 || scale <= 0) return false;
  if (int64_t{width} * scale > maxSide || int64_t{height} * scale > maxSide) return false;

  errno = 0;
  OUTFILEMARK mark;
  std::FILE* file = OUTFILEOpenStream(path, &mark);
  if (file == nullptr) return false;
  auto* row = static_cast<png_byte*>(std::malloc(static_cast<size_t>(width) * scale * 3));
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, quietError,
                                            quietWarning);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;

  // The cause of a failure: no memory for the set-up, or what the writes left in
  // errno (a full disk, a file-size limit); libpng's own faults leave none.
  int error = row == nullptr || info == nullptr ? ENOMEM : 0;
  bool written = error == 0 && writeImage(png, info, file, pixels, width, height, scale, row);
  if (!written && error == 0) error = errno != 0 ? errno : EIO;
  png_destroy_write_struct(png != nullptr ? &png : nullptr, info != nullptr ? &info : nullptr);
  std::free(row);
  if (std::fclose(file) != 0 && written) {
    written = false;
    error = errno;
  }
  if (written) return true;
  OUTFILERemove(path, mark);
  errno = error;
  return false;
}
