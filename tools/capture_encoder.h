// The MP4 side of the video writer: an ffmpeg process on PATH fed raw 32-bit pixels
// through a pipe.
#pragma once

#include <cstdint>

#include "capture_output.h"

// The shell command that encodes raw frames from standard input into the path, in
// memory freed with std::free; null when memory runs out. The path is single-quoted
// for the shell and given as a file: URL so that no name can pass for an option.
char* ENCODERCommand(const char* path, PICTURE picture);
// Fills one enlarged frame of 32-bit pixels, bytes B, G, R, 0 in memory.
void ENCODERFillRaw(const uint32_t* pixels, PICTURE picture, uint8_t* bytes);
