// Writes 0x00RRGGBB pixel buffers as 8-bit RGB PNG files.
#pragma once

#include <cstdint>

// Writes width x height pixels (row-major, row 0 at the top) enlarged scale times by
// nearest neighbour; false (and no file left behind, errno saying why) when writing
// fails.
bool PNGWrite(const char* path, const uint32_t* pixels, int width, int height, int scale);
