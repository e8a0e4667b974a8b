// The icon's letters are drawn with the line-font writer, each stroke thickened by
// drawing it again one pixel to the right and below as often as the size allows.
// Sizes that are not a multiple of 32 (16 and 48) cannot use a whole glyph scale,
// so they are drawn at twice the size and halved.

#include "icon.h"

#include <cstdio>
#include <memory>

#include "foundation/list.h"
#include "imaging/img.h"
#include "imaging/imgfx.h"
#include "show/builtin.h"
#include "vector/lfont.h"
#include "vector/obj2d.h"
#include "vector/seg2d.h"
#include "vector/shapetext.h"
#include "vector/vec2d.h"

namespace {

constexpr uint32_t colors[4] = {0xFF4000, 0xFFFF00, 0x00FFC0, 0xFF00C0};
constexpr char title[] = "VELK";
constexpr int svgSize = 256;
constexpr int glowShift = 3;

struct FontDeleter { void operator()(LIST* font) const { OBJ2DFreeParsed(&font); } };
struct ImageDeleter { void operator()(IMG* image) const { IMGFree(&image); } };
struct WriterDeleter { void operator()(LFONT* writer) const { LFONTFree(&writer); } };
struct ObjectDeleter { void operator()(OBJ2D* object) const { OBJ2DFree(&object); } };
using Font = std::unique_ptr<LIST, FontDeleter>;
using Image = std::unique_ptr<IMG, ImageDeleter>;

// Where the letters of an icon drawn directly at size pixels sit: each fills a
// quarter, 16-unit cells at a whole scale, with a margin.
struct Layout {
  int32_t scale;
  int32_t margin;
  int32_t thickness;
  int32_t size;
  int32_t x(int letter) const { return margin + (letter % 2) * (size / 2 - margin); }
  int32_t y(int letter) const { return margin + (letter / 2) * (size / 2 - margin); }
};

Layout layoutFor(int32_t size) { return {size / 32, size / 32, 1 + size / 64, size}; }

bool directSize(int size) { return size >= 32 && size <= 1024 && size % 32 == 0; }

OBJ2D* glyphOf(LIST* font, int letter) {
  return static_cast<OBJ2D*>(LISTGet(font, static_cast<unsigned char>(title[letter])));
}

// Draws the four letters at a size the layout fits, then glows them like the show.
std::vector<uint32_t> renderDirect(LIST* font, const Layout& layout) {
  Image letters(IMGNew());
  Image icon(IMGNew());
  std::unique_ptr<LFONT, WriterDeleter> writer(LFONTNew());
  if (!letters || !icon || !writer) return {};
  IMGResize(letters.get(), layout.size, layout.size);
  IMGResize(icon.get(), layout.size, layout.size);
  if (letters->pixels == nullptr || icon->pixels == nullptr) return {};
  writer->glyphs = font;
  writer->target = letters.get();
  writer->scale->x = layout.scale;
  writer->scale->y = layout.scale;
  for (int i = 0; i < 4; ++i) {
    OBJ2D* glyph = glyphOf(font, i);
    if (glyph == nullptr) continue;
    OBJ2DSetColor(glyph, colors[i]);
    writer->character = static_cast<unsigned char>(title[i]);
    for (int32_t dy = 0; dy < layout.thickness; ++dy) {
      for (int32_t dx = 0; dx < layout.thickness; ++dx) {
        writer->position->x = layout.x(i) + dx;
        writer->position->y = layout.y(i) + dy;
        LFONTPutChar(writer.get());
      }
    }
  }
  IMGFXGlow(letters.get(), icon.get(), glowShift);
  const uint32_t* pixels = icon->pixels;
  return std::vector<uint32_t>(pixels, pixels + layout.size * layout.size);
}

// Halves a square image: each pixel takes the brightest value of its 2 x 2 block in
// each channel, so that one-pixel strokes stay crisp and as bright as at full size.
std::vector<uint32_t> halve(const std::vector<uint32_t>& big, int bigSize) {
  const int size = bigSize / 2;
  std::vector<uint32_t> small(static_cast<size_t>(size) * size);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const uint32_t* top = &big[static_cast<size_t>(2 * y) * bigSize + 2 * x];
      const uint32_t* bottom = top + bigSize;
      const uint32_t block[4] = {top[0], top[1], bottom[0], bottom[1]};
      uint32_t pixel = 0;
      for (uint32_t mask = 0xFFu; mask <= 0xFF0000u; mask <<= 8) {
        uint32_t brightest = 0;
        for (uint32_t p : block) brightest = (p & mask) > brightest ? (p & mask) : brightest;
        pixel |= brightest;
      }
      small[static_cast<size_t>(y) * size + x] = pixel;
    }
  }
  return small;
}

}  // namespace

bool ICONSizeValid(int size) { return size == 16 || size == 48 || directSize(size); }

std::vector<uint32_t> ICONRender(int size) {
  if (!ICONSizeValid(size)) return {};
  Font font(OBJ2DParse(BUILTINFont));
  if (!font) return {};
  if (directSize(size)) return renderDirect(font.get(), layoutFor(size));
  const std::vector<uint32_t> pixels = renderDirect(font.get(), layoutFor(2 * size));
  if (pixels.empty()) return {};
  return halve(pixels, 2 * size);
}

// Each stroke of the 256-pixel icon is a one-pixel line drawn thickness x thickness
// times from its pen position; the same square pen, centred, is a line of that
// width with square caps.
std::string ICONSvg() {
  Font font(OBJ2DParse(BUILTINFont));
  if (!font) return {};
  const Layout layout = layoutFor(svgSize);
  const double half = layout.thickness / 2.0;
  char buffer[160];
  std::string svg;
  std::snprintf(buffer, sizeof buffer,
                "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" viewBox=\"0 0 %d %d\">\n",
                svgSize, svgSize, svgSize, svgSize);
  svg += buffer;
  svg += "<defs><filter id=\"glow\"><feGaussianBlur stdDeviation=\"1\" result=\"halo\"/>"
         "<feMerge><feMergeNode in=\"halo\"/><feMergeNode in=\"SourceGraphic\"/></feMerge>"
         "</filter></defs>\n";
  std::snprintf(buffer, sizeof buffer, "<rect width=\"%d\" height=\"%d\" fill=\"#000000\"/>\n",
                svgSize, svgSize);
  svg += buffer;
  for (int i = 0; i < 4; ++i) {
    OBJ2D* glyph = glyphOf(font.get(), i);
    if (glyph == nullptr) continue;
    std::unique_ptr<OBJ2D, ObjectDeleter> placed(OBJ2DClone(glyph));
    if (!placed) return {};
    placed->scale->x = layout.scale;
    placed->scale->y = layout.scale;
    placed->position->x = layout.x(i);
    placed->position->y = layout.y(i);
    placed->angle = 0;
    OBJ2DTransform(placed.get());
    std::snprintf(buffer, sizeof buffer,
                  "<g stroke=\"#%06X\" stroke-width=\"%d\" stroke-linecap=\"square\" filter=\"url(#glow)\">\n",
                  static_cast<unsigned>(colors[i]), static_cast<int>(layout.thickness));
    svg += buffer;
    for (int32_t s = 0; s < placed->segments->count; ++s) {
      const auto* segment = static_cast<const SEG2D*>(LISTGet(placed->segments, s));
      std::snprintf(buffer, sizeof buffer, "<line x1=\"%g\" y1=\"%g\" x2=\"%g\" y2=\"%g\"/>\n",
                    segment->start->x + half, segment->start->y + half,
                    segment->end->x + half, segment->end->y + half);
      svg += buffer;
    }
    svg += "</g>\n";
  }
  svg += "</svg>\n";
  return svg;
}
