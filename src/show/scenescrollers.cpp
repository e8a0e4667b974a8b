// Scene: scrollers and raster bars. Twenty-four one-pixel rainbow bars sway on a
// sine wave; over them up to sixteen rows of the scroll text run right to left at
// this run's glyph scale, speed and tilt.

#include <cstdint>

#include "audio/music.h"
#include "effects/lscroll.h"
#include "effects/raster.h"
#include "foundation/cursorx.h"
#include "foundation/random.h"
#include "foundation/sine.h"
#include "imaging/img.h"
#include "show/demo.h"
#include "show/scenes.h"
#include "vector/lfont.h"
#include "vector/vec2d.h"

namespace {

// The bars' colours: around the colour circle in six runs of four steps of 0x40.
constexpr uint32_t gradient[] = {
    0xFF0000, 0xFF4000, 0xFF8000, 0xFFC000, 0xFFFF00, 0xC0FF00,
    0x80FF00, 0x40FF00, 0x00FF00, 0x00FF40, 0x00FF80, 0x00FFC0,
    0x00FFFF, 0x00C0FF, 0x0080FF, 0x0040FF, 0x0000FF, 0x4000FF,
    0x8000FF, 0xC000FF, 0xFF00FF, 0xFF00C0, 0xFF0080, 0xFF0040,
};
constexpr int32_t bars = sizeof gradient / sizeof gradient[0];
static_assert(bars == 24);

int32_t scrollScale = 1;  // glyph scale of this run: 1, 2, 4, 8 or 16
int32_t glyphAngle = 0;   // tilt of every glyph of this run

}  // namespace

// Picks this run's fade colour, wave, scale, speeds, tilt and music period, with
// the draws in that order; the wave's position carries on from the previous run.
[[gnu::cold]] void SceneScrollersSetup() {
  demo.fadeColor = static_cast<uint32_t>((velk::rand() & 63) + 1) * 0x010101u;
  demo.wave->size = 1024;
  demo.wave->step = velk::rand() % 7 + 8;
  demo.wave->offsetStep = velk::rand() % 15 + 8;
  const int32_t s = 1 << (velk::rand() % 5);
  scrollScale = s;
  for (int32_t i = 0; i < DemoScrollers; ++i) {
    demo.scrollers[i]->y = i * 16 * s + s;
    demo.scrollers[i]->speed = 3 * s;
  }
  glyphAngle = 0;
  const int32_t r = velk::rand() & 3;
  if (s == 4 || s == 8) {
    if (r == 0) glyphAngle = -128;
    else if (r == 1) glyphAngle = (velk::rand() & 63) - 32;
  }
  demo.music->period = velk::rand() % 10 + 20;
}

// The bar frame: drops the 24 gradient colours into the cleared raster along the
// sine wave read through the wave cursor, moves the wave on, paints every column.
void SceneScrollersRaster() {
  RASTER* raster = demo.raster;
  RASTERClear(raster);
  CURSORXSetOffset(demo.wave, 0);
  const int32_t height = demo.frame->height;
  const int32_t amplitude = height - 2;
  for (int32_t i = 0; i < bars; ++i) {
    const int32_t v = CURSORXNextOffset(demo.wave);
    // The product stays within 32 bits (254 * 32766); >> rounds towards minus infinity.
    const int32_t x = ((amplitude * SINESin(v)) >> 16) + (height >> 1);
    if (x >= 0 && x < raster->count) raster->colors[x] = gradient[i];
  }
  CURSORXStep(demo.wave);
  RASTERDrawColumns(raster, demo.frame);
}

void SceneScrollersDraw() {
  // The frame tail puts the shared writer back to scale 1, so set it every frame.
  demo.writer->scale->x = scrollScale;
  demo.writer->scale->y = scrollScale;
  demo.writer->angle = glyphAngle;
  const int32_t rows = 16 / scrollScale + 1;
  for (int32_t i = 0; i < DemoScrollers; ++i) {
    if (i < rows) LSCROLLDraw(demo.scrollers[i]);
    LSCROLLStep(demo.scrollers[i]);
  }
}
