// The Y4M side of the video writer: pictures of 0x00RRGGBB pixels as enlarged 4:4:4
// frames in full-range BT.601, computed in integers.
#pragma once

#include <cstdint>

#include "capture_output.h"

// Full-range BT.601 luma and chroma of one 0x00RRGGBB pixel; the luma weights sum
// to 2^16, so white stays 255 and black 0.
void Y4MColour(uint32_t pixel, uint8_t& y, uint8_t& cb, uint8_t& cr);
// Fills the three planes (Y, Cb, Cr) of one frame enlarged picture.scale times.
void Y4MFill(const uint32_t* pixels, PICTURE picture, uint8_t* planes);
