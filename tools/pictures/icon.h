// The program icon: the show's title letters, "VE" over "LK" in the line font, in
// rainbow colours with the show's glow. The pixel sizes and the scalable form are
// drawn from the very same glyph segments.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// True for the pixel sizes the icon is drawn at: 16, 48, and the multiples of 32
// from 32 to 1024.
bool ICONSizeValid(int size);
// The icon as size x size 0x00RRGGBB pixels, row 0 at the top; empty for a size
// that is not valid or when memory runs out.
std::vector<uint32_t> ICONRender(int size);
// The scalable icon: an SVG document whose strokes are those of the 256-pixel icon,
// in its coordinates; empty when memory runs out.
std::string ICONSvg();
