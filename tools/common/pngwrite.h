// Writes 0x00RRGGBB pixel buffers as 8-bit RGB PNG files.
#pragma once

#include <cstdint>

// Writes width x height pixels (row-major, row 0 at the top) enlarged scale times by
// nearest neighbour; false (errno saying why) when writing fails, leaving no file it
// made. A FIFO waits for its reader as OUTFILEOpen says; a device is written as is.
bool PNGWrite(const char* path, const uint32_t* pixels, int width, int height, int scale);
