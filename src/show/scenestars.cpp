// Scene: stars. Eight layers of falling streaks, slow and dense at the back, fast
// and sparse at the front, each in one random colour; over them one library shape
// flickers at random places, once at normal size and once at a random size.

#include "audio/sample.h"
#include "effects/lstars.h"
#include "foundation/fixed.h"
#include "foundation/list.h"
#include "foundation/random.h"
#include "platform/fps.h"
#include "show/demo.h"
#include "show/scenes.h"
#include "vector/lfont.h"
#include "vector/vec2d.h"

namespace {

constexpr int32_t layers = 8;

LIST* fields = nullptr;   // the eight star fields, made at the first run and kept
int32_t shapeIndex = 32;  // the library shape shown, redrawn every 16 frames

int32_t randomColor() { return SAMPLEGet(demo.colors, velk::rand() % DemoColors); }

// Four copies of the shape writer's glyph, one pixel apart along the diagonal.
void putDiagonal(int32_t x, int32_t y) {
  LFONT* writer = demo.shapeWriter;
  for (int32_t i = 0; i < 4; ++i) {
    writer->position->x = x + i;
    writer->position->y = y + i;
    LFONTPutChar(writer);
  }
}

}  // namespace

// Makes the fields at the first run; every run gives them new counts, positions
// and colours: field n has (9 - n) * 16 stars falling n + 1 pixels per frame.
[[gnu::cold]] void SceneStarsSetup() {
  if (fields == nullptr) {
    // Out of memory, the run has fewer fields or none; a field the list cannot
    // take is freed.
    fields = LISTNew();
    if (fields == nullptr) return;
    for (int32_t i = 0; i < layers; ++i) {
      LSTARS* field = LSTARSNew();
      const int32_t before = fields->count;
      LISTAdd(fields, field);
      if (fields->count == before && field != nullptr) LSTARSFree(&field);
    }
  }
  for (int32_t n = layers - 1; n >= 0; --n) {
    LSTARS* field = static_cast<LSTARS*>(LISTGet(fields, n));
    if (field == nullptr) continue;
    field->speedY = FIXEDFrom(n + 1);
    LSTARSSetCount(field, (9 - n) * 16);
    field->width = DemoWidth;
    field->height = DemoHeight;
    LSTARSScatter(field);
    field->color = static_cast<uint32_t>(randomColor());
  }
  demo.fadeColor = static_cast<uint32_t>((velk::rand() & 127) + 32) * 0x010101u;
}

// Draws the flickering shape: four copies at scale 1, then four at a random scale
// 0 to 15 (a scale of 0 collapses the shape to a point).
void SceneStarsShape() {
  if (FPSFrameCount() % 16 == 0) shapeIndex = velk::rand() % demo.shapes->count;
  LFONT* writer = demo.shapeWriter;
  writer->target = demo.frame;
  writer->character = shapeIndex;
  writer->angle = 0;
  writer->scale->x = 1;
  writer->scale->y = 1;
  int32_t x = 0;
  int32_t y = 0;
  if (DemoWidth - 16 > 0) x = velk::rand() % (DemoWidth - 16);
  if (DemoHeight - 16 > 0) y = velk::rand() % (DemoHeight - 16);
  putDiagonal(x, y);
  const int32_t s = velk::rand() & 15;
  writer->scale->x = s;
  writer->scale->y = s;
  if (DemoWidth - 16 * s > 0) x = velk::rand() % (DemoWidth - 16 * s);
  if (DemoHeight - 16 * s > 0) y = velk::rand() % (DemoHeight - 16 * s);
  putDiagonal(x, y);
}

// Moves and draws each star field in list order.
void SceneStarsDraw() {
  if (fields == nullptr) return;
  for (int32_t i = 0; i < fields->count; ++i) {
    LSTARS* field = static_cast<LSTARS*>(LISTGet(fields, i));
    LSTARSMove(field);
    LSTARSDraw(field, demo.frame);
  }
}
