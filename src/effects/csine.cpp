// CSINE: a loop of points around the image centre; one sine wave swings their
// distance, a second turns their direction. Point i is the start of segment i and
// each end copies the next start, so drawing the segments traces the polyline.

#include "effects/csine.h"

#include <cstdio>
#include <cstdlib>

#include "foundation/fixed.h"
#include "foundation/list.h"
#include "foundation/random.h"
#include "foundation/report.h"
#include "foundation/sine.h"
#include "foundation/wrap.h"
#include "imaging/img.h"
#include "vector/seg2d.h"
#include "vector/vec2d.h"

namespace {

constexpr int32_t newSize = 256;
// The phases, speeds and steps count table steps in 16.16.
constexpr int32_t newRadiusSpeed = FIXEDFrom(8);  // per frame
constexpr int32_t newAmplitude = 128;
constexpr int32_t newRadiusStep = FIXEDFrom(80);  // per point
constexpr uint32_t newColor = 0xFFFFFF;
constexpr int32_t newAngleSpeed = FIXEDFrom(16);
constexpr int32_t newRadius = 128;
constexpr int32_t newAngleStep = FIXEDFrom(32);
constexpr int32_t newCount = 64;

// value * sine >> 16: scales a length by a table entry (about half of it at the peak).
int32_t scaled(int32_t tableValue, int32_t value) { return WRAPMul(tableValue, value) >> 16; }

// An odd whole number of steps from a random draw: (r & mask) * 2 - bias.
int32_t oddSteps(int32_t mask, int32_t bias) { return FIXEDFrom((velk::rand() & mask) * 2 - bias); }

// The segment at index i of the curve's list.
SEG2D* segmentAt(const CSINE* curve, int32_t i) {
  return static_cast<SEG2D*>(LISTGet(curve->segments, i));
}

// The segments in the list's slots, read without LISTGet's checks: every slot up
// to count holds one, as only newSegments fills the list.
struct Segments {
  void* const* items;
  SEG2D* operator[](int32_t i) const { return static_cast<SEG2D*>(items[i]); }
};
Segments segmentsOf(const CSINE* curve) { return Segments{curve->segments->items}; }

// Frees every segment of the list, last to first, then the list itself.
void freeSegments(LIST** list) {
  for (int32_t i = (*list)->count - 1; i >= 0; --i) {
    SEG2D* segment = static_cast<SEG2D*>(LISTGet(*list, i));
    if (segment != nullptr) SEG2DFree(&segment);
  }
  LISTFree(list);
}

// Builds a list of count new segments; null (nothing left allocated) on failure.
LIST* newSegments(int32_t count) {
  LIST* list = LISTNew();
  if (list == nullptr) return nullptr;
  for (int32_t i = 0; i < count; ++i) {
    SEG2D* segment = SEG2DNew();
    if (segment == nullptr) { freeSegments(&list); return nullptr; }
    LISTAdd(list, segment);
    if (list->count == i + 1) continue;
    SEG2DFree(&segment);
    freeSegments(&list);
    return nullptr;
  }
  return list;
}

}  // namespace

[[gnu::cold]] CSINE* CSINENew() {
  CSINE* curve = static_cast<CSINE*>(std::calloc(1, sizeof(CSINE)));
  if (curve == nullptr) { CSINEError(); return nullptr; }
  curve->width = newSize;
  curve->height = newSize;
  curve->radiusSpeed = newRadiusSpeed;
  curve->radiusAmplitude = newAmplitude;
  curve->radiusStep = newRadiusStep;
  curve->color = newColor;
  curve->angleSpeed = newAngleSpeed;
  curve->radius = newRadius;
  curve->angleStep = newAngleStep;
  CSINESetCount(curve, newCount);
  if (curve->segments == nullptr) { std::free(curve); return nullptr; }
  return curve;
}

void CSINEFree(CSINE** curve) {
  if (curve == nullptr || *curve == nullptr) { CSINEError(); return; }
  if ((*curve)->segments != nullptr) CSINEFreeSegments(*curve);
  std::free(*curve);
  *curve = nullptr;
}

// Draws new settings from the generator, ten draws in a fixed order; the new
// segments are white until the caller gives them the colour.
[[gnu::cold]] void CSINERandomize(CSINE* curve) {
  if (curve == nullptr) { CSINEError(); return; }
  curve->width = newSize;
  curve->height = newSize;
  curve->x = 0;
  curve->y = 0;
  curve->radiusPhase = velk::rand() & 1023;
  curve->radiusSpeed = oddSteps(31, 15);
  curve->radiusStep = oddSteps(63, 31);
  curve->radiusAmplitude = (velk::rand() & 255) + 16;
  curve->color = static_cast<uint32_t>(velk::rand()) & 0xFFFFFFu;
  curve->anglePhase = velk::rand() & 1023;
  curve->angleSpeed = oddSteps(31, 15);
  curve->angleStep = oddSteps(15, 7);
  curve->radius = (velk::rand() & 255) + 16;
  CSINESetCount(curve, (velk::rand() & 255) + 64);
}

void CSINESetCount(CSINE* curve, int32_t count) {
  if (curve == nullptr) { CSINEError(); return; }
  if (count < 0) { CSINEError(); return; }
  if (curve->segments != nullptr) CSINEFreeSegments(curve);
  curve->segments = newSegments(count);
  if (curve->segments == nullptr) CSINEError();
}

void CSINESetColor(CSINE* curve, uint32_t color) {
  if (curve == nullptr || curve->segments == nullptr) { CSINEError(); return; }
  curve->color = color;
  for (int32_t i = 0; i < curve->segments->count; ++i) {
    SEG2D* segment = segmentAt(curve, i);
    segment->start->color = color;
    segment->end->color = color;
  }
}

// One frame: both phases move on and every point is recomputed; each end then
// copies the next start, and the last segment shrinks to its own start.
void CSINEUpdate(CSINE* curve) {
  if (curve == nullptr || curve->segments == nullptr) { CSINEError(); return; }
  curve->radiusPhase = WRAPAdd(curve->radiusPhase, curve->radiusSpeed);
  curve->anglePhase = WRAPAdd(curve->anglePhase, curve->angleSpeed);
  int32_t a = curve->radiusPhase;
  int32_t b = curve->anglePhase;
  const int32_t centreX = WRAPAdd(curve->width >> 1, curve->x);
  const int32_t centreY = WRAPAdd(curve->height >> 1, curve->y);
  // Read once: the points' stores never reach the curve's record.
  const int32_t radius = curve->radius;
  const int32_t amplitude = curve->radiusAmplitude;
  const int32_t radiusStep = curve->radiusStep;
  const int32_t angleStep = curve->angleStep;
  const int32_t n = curve->segments->count;
  const Segments segments = segmentsOf(curve);
  // The end of the segment before, which copies this start; point 0 has none, and
  // its copy goes to a spare record instead of a test in every step.
  VEC2D spare{};
  VEC2D* before = &spare;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t r = WRAPAdd(radius, scaled(SINESin(FIXEDWhole(a)), amplitude));
    const SEG2D* segment = segments[i];
    const int32_t x = WRAPAdd(centreX, scaled(SINESin(FIXEDWhole(b)), r));
    const int32_t y = WRAPAdd(centreY, scaled(SINECos(FIXEDWhole(b)), r));
    segment->start->x = x;
    segment->start->y = y;
    before->x = x;
    before->y = y;
    before = segment->end;
    a = WRAPAdd(a, radiusStep);
    b = WRAPAdd(b, angleStep);
  }
  if (n == 0) return;
  const SEG2D* last = segments[n - 1];
  last->end->x = last->start->x;
  last->end->y = last->start->y;
}

// Draws each segment from its start to its end in the start's colour.
void CSINEDrawCurve(CSINE* curve, IMG* image) {
  if (curve == nullptr || curve->segments == nullptr) { CSINEError(); return; }
  if (image == nullptr) { CSINEError(); return; }
  const Segments segments = segmentsOf(curve);
  for (int32_t i = curve->segments->count - 1; i >= 0; --i) {
    const VEC2D* a = segments[i]->start;
    const VEC2D* b = segments[i]->end;
    IMGLine(image, a->x, a->y, b->x, b->y, a->color);
  }
}

// Draws spokes from the image centre to every segment's end, last segment first.
// The starts stay at the centre until the next update recomputes them.
void CSINEDrawRadials(CSINE* curve, IMG* image) {
  if (curve == nullptr || curve->segments == nullptr) { CSINEError(); return; }
  if (image == nullptr) { CSINEError(); return; }
  const int32_t cx = image->width / 2;
  const int32_t cy = image->height / 2;
  const Segments segments = segmentsOf(curve);
  for (int32_t i = curve->segments->count - 1; i >= 0; --i) {
    VEC2D* a = segments[i]->start;
    const VEC2D* b = segments[i]->end;
    a->x = cx;
    a->y = cy;
    IMGLine(image, cx, cy, b->x, b->y, a->color);
  }
}

// Frees every segment, last to first, then the list.
void CSINEFreeSegments(CSINE* curve) {
  if (curve == nullptr || curve->segments == nullptr) { CSINEError(); return; }
  freeSegments(&curve->segments);
}

void CSINEError() {
  velk::report(velk::Switch::Off, "CSINE error\n");
}
