// IMGFXWIDE: the row filters of IMGFX with AVX-512, for processors that have it.
// Each channel is worked as one byte, 64 at a time, in forms that give exactly the
// pixels of the plain filters, for rows of whole blocks of 16 pixels; the black
// beyond both ends reads as zeros. Source and destination must be distinct rows.
#pragma once

#include <cstdint>

// True when rows of the width can be filtered here: the AVX-512 byte instructions
// may be used (CPUHasAVX512BW) and the width is a multiple of 16 from 96 on.
bool IMGFXWideFits(int32_t width);
// The glow with a shift of 2 to 8 (the four shifted neighbours then fit one byte).
void IMGFXWideGlowRow(const uint32_t* source, uint32_t* destination, int32_t width, int32_t shift);
// The blur.
void IMGFXWideBlurRow(const uint32_t* source, uint32_t* destination, int32_t width);
// The blur of the glow with a shift of 2 to 8, in one pass over the row; where
// faded is not null, the source row faded by the colour (as IMGFade does) is
// stored there too, each block once it has been read (faded may be the source).
void IMGFXWideGlowBlurRow(const uint32_t* source, uint32_t* destination, int32_t width, int32_t shift,
                          uint32_t* faded, uint32_t fade);
