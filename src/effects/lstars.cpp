// LSTARS: a field of star streaks sharing one speed and one colour. Positions are
// 16.16 fixed point; a star re-enters at the opposite edge only once its whole
// streak (two frames of movement) has left the area, so it never pops in or out.

#include "effects/lstars.h"

#include <cstdio>
#include <cstdlib>

#include "foundation/fixed.h"
#include "foundation/random.h"
#include "foundation/report.h"
#include "foundation/wrap.h"
#include "imaging/img.h"

namespace {

constexpr int32_t newSize = 256;
constexpr int32_t newSpeedY = FIXEDOne;  // one pixel per frame downwards
constexpr uint32_t newColor = 0xFFFFFF;
constexpr int32_t newCount = 16;

// The streak length in whole pixels for a 16.16 speed: two frames of movement.
int32_t margin(int32_t speed) { return FIXEDWhole(WRAPAdd(speed, speed)); }

// Puts a coordinate that has gone a margin past either edge of 0..size-1 just
// outside the opposite edge, dropping its fraction.
int32_t wrap(int32_t position, int32_t size, int32_t margin) {
  int32_t pixel = FIXEDWhole(position);
  if (pixel < -margin) return FIXEDFrom(WRAPAdd(size, margin - 1));
  if (pixel >= WRAPAdd(size, margin)) return FIXEDFrom(1 - margin);
  return position;
}

// Draws the streak as IMGLine draws it. A vertical one of two steps or more is
// one column run, end to end (the line's minor coordinate never moves when its
// difference is 0 and its error starts at 1 or more), so it is stored directly,
// clipped to the image; shorter or slanted streaks take IMGLine.
void streak(IMG* image, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t color) {
  const int64_t dy = int64_t{y1} - y0;
  if (x0 != x1 || (dy > -2 && dy < 2) || image->pixels == nullptr) {
    IMGLine(image, x0, y0, x1, y1, color);
    return;
  }
  if (static_cast<uint32_t>(x0) >= static_cast<uint32_t>(image->width)) return;
  const int32_t top = dy < 0 ? (y1 > 0 ? y1 : 0) : (y0 > 0 ? y0 : 0);
  const int32_t bottom = dy < 0 ? y0 : y1;
  const int32_t last = bottom < image->height ? bottom : image->height - 1;
  if (top > last) return;
  const auto width = static_cast<size_t>(image->width);
  uint32_t* p = image->pixels + static_cast<size_t>(top) * width + static_cast<size_t>(x0);
  for (int32_t y = top; y <= last; ++y, p += width) *p = color;
}

// True when the field can place stars: it has a star array and a non-empty area.
bool canScatter(const LSTARS* field) {
  return field != nullptr && field->stars != nullptr && field->width > 0 && field->height > 0;
}

}  // namespace

LSTARS* LSTARSNew() {
  LSTARS* field = static_cast<LSTARS*>(std::calloc(1, sizeof(LSTARS)));
  if (field == nullptr) { LSTARSError(); return nullptr; }
  field->width = newSize;
  field->height = newSize;
  field->speedY = newSpeedY;
  field->color = newColor;
  LSTARSSetCount(field, newCount);
  return field;
}

void LSTARSFree(LSTARS** field) {
  if (field == nullptr || *field == nullptr) { LSTARSError(); return; }
  std::free((*field)->stars);
  std::free(*field);
  *field = nullptr;
}

// Replaces the stars by count scattered ones; without memory the field has none.
void LSTARSSetCount(LSTARS* field, int32_t count) {
  if (field == nullptr) { LSTARSError(); return; }
  if (count < 1) { LSTARSError(); return; }
  std::free(field->stars);
  field->count = count;
  field->stars = static_cast<int32_t*>(std::calloc(static_cast<size_t>(count) * 2, sizeof(int32_t)));
  if (field->stars == nullptr) { LSTARSError(); return; }
  LSTARSScatter(field);
}

// Scatters every star, last to first, so the random sequence is fixed.
void LSTARSScatter(LSTARS* field) {
  if (!canScatter(field)) { LSTARSError(); return; }
  for (int32_t i = field->count - 1; i >= 0; --i) LSTARSScatterOne(field, i);
}

void LSTARSScatterOne(LSTARS* field, int32_t index) {
  if (!canScatter(field)) { LSTARSError(); return; }
  if (index < 0 || index >= field->count) { LSTARSError(); return; }
  int32_t x = velk::rand() % field->width;
  int32_t y = velk::rand() % field->height;
  field->stars[2 * index] = FIXEDFrom(x);
  field->stars[2 * index + 1] = FIXEDFrom(y);
}

// Moves every star by the speed and wraps those whose streak has left the area.
// The record's fields are read once: the stars' own array never overlaps them.
void LSTARSMove(LSTARS* field) {
  if (field == nullptr || field->stars == nullptr) { LSTARSError(); return; }
  const int32_t speedX = field->speedX;
  const int32_t speedY = field->speedY;
  const int32_t width = field->width;
  const int32_t height = field->height;
  const int32_t marginX = margin(speedX);
  const int32_t marginY = margin(speedY);
  int32_t* star = field->stars;
  for (int32_t i = field->count; i > 0; --i, star += 2) {
    star[0] = wrap(WRAPAdd(star[0], speedX), width, marginX);
    star[1] = wrap(WRAPAdd(star[1], speedY), height, marginY);
  }
}

// Takes the image's size as the area and draws each star back to where it was two
// frames ago, last star first.
void LSTARSDraw(LSTARS* field, IMG* image) {
  if (field == nullptr || field->stars == nullptr) { LSTARSError(); return; }
  if (image == nullptr) { LSTARSError(); return; }
  field->width = image->width;
  field->height = image->height;
  const int32_t backX = WRAPAdd(field->speedX, field->speedX);
  const int32_t backY = WRAPAdd(field->speedY, field->speedY);
  const uint32_t color = field->color;
  const int32_t* stars = field->stars;
  for (int32_t i = field->count - 1; i >= 0; --i) {
    const int32_t x = stars[2 * i];
    const int32_t y = stars[2 * i + 1];
    streak(image, FIXEDWhole(x), FIXEDWhole(y), FIXEDWhole(WRAPSub(x, backX)),
           FIXEDWhole(WRAPSub(y, backY)), color);
  }
}

void LSTARSError() {
  velk::report(velk::Switch::Off, "LSTARS error\n");
}
