// velk7130-icon SIZE OUT.png: renders the program icon from the show's own title
// letters, "VE" over "LK" in the line font, in rainbow colours with the show's glow.

#include <cstdio>
#include <cstdlib>

#include "show/builtin.h"
#include "imaging/img.h"
#include "imaging/imgfx.h"
#include "vector/lfont.h"
#include "foundation/list.h"
#include "vector/obj2d.h"
#include "pngwrite.h"
#include "vector/shapetext.h"
#include "vector/vec2d.h"

namespace {

constexpr uint32_t colors[4] = {0xFF4000, 0xFFFF00, 0x00FFC0, 0xFF00C0};

// Draws one letter of the title in a quarter of the icon, thickened by drawing it
// again one pixel to the right and below as many times as the size allows.
void drawLetter(LFONT* writer, char letter, int32_t x, int32_t y, int32_t thickness, uint32_t color) {
  OBJ2D* glyph = static_cast<OBJ2D*>(LISTGet(writer->glyphs, static_cast<unsigned char>(letter)));
  if (glyph == nullptr) return;
  OBJ2DSetColor(glyph, color);
  writer->character = static_cast<unsigned char>(letter);
  for (int32_t dy = 0; dy < thickness; ++dy) {
    for (int32_t dx = 0; dx < thickness; ++dx) {
      writer->position->x = x + dx;
      writer->position->y = y + dy;
      LFONTPutChar(writer);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int size = argc == 3 ? std::atoi(argv[1]) : 0;
  if (size < 32 || size > 1024 || size % 32 != 0) {
    std::fprintf(stderr, "usage: velk7130-icon SIZE OUT.png (SIZE a multiple of 32, 32 to 1024)\n");
    return 2;
  }
  LIST* font = OBJ2DParse(BUILTINFont);
  IMG* letters = IMGNew();
  IMG* icon = IMGNew();
  LFONT* writer = LFONTNew();
  if (font == nullptr || letters == nullptr || icon == nullptr || writer == nullptr) return 1;
  IMGResize(letters, size, size);
  IMGResize(icon, size, size);
  // Each letter fills a quarter: 16-unit cells at scale size / 32, with a margin.
  const int32_t scale = size / 32;
  const int32_t margin = size / 32;
  writer->glyphs = font;
  writer->target = letters;
  writer->scale->x = scale;
  writer->scale->y = scale;
  const char title[] = "VELK";
  for (int i = 0; i < 4; ++i) {
    const int32_t x = margin + (i % 2) * (size / 2 - margin);
    const int32_t y = margin + (i / 2) * (size / 2 - margin);
    drawLetter(writer, title[i], x, y, 1 + size / 64, colors[i]);
  }
  IMGFXGlow(letters, icon, 3);
  const bool written = PNGWrite(argv[2], icon->pixels, size, size, 1);
  if (!written) std::fprintf(stderr, "velk7130-icon: cannot write %s\n", argv[2]);
  LFONTFree(&writer);
  IMGFree(&icon);
  IMGFree(&letters);
  OBJ2DFreeParsed(&font);
  return written ? 0 : 1;
}
