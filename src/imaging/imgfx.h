// IMGFX: the post effects of the frame tail, 5-pixel horizontal filters that read a
// source image and write a separate destination; the source is never changed.
#pragma once

#include <cstdint>

struct IMG;

// Horizontal blur with weights 1, 1, 4, 1, 1 over 8; neighbours outside read as black.
void IMGFXBlur(const IMG* source, IMG* destination);
// Each pixel plus its four horizontal neighbours shifted right by shift, clamped at 255.
void IMGFXGlow(const IMG* source, IMG* destination, int32_t shift);
// IMGFXBlur of the IMGFXGlow of the source, in one pass and without an image
// between them; the two must be distinct images of the same size.
void IMGFXGlowBlur(const IMG* source, IMG* destination, int32_t shift);
// IMGFXGlowBlur, then IMGFade(source, fade), in the same pass where it can: each
// part of the source is faded once it has been read (a fade of 0x00FFFFFF clears).
void IMGFXGlowBlurFade(IMG* source, IMG* destination, int32_t shift, uint32_t fade);
// Reports a misuse ("IMGFX error") when the module's error switch is on.
void IMGFXError();
