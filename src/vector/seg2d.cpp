// Segments: two owned end vectors, drawn through the image's line operation in the
// colour of the start. Transforms apply to both ends; the box test is what wire
// objects use for contact. Making and freeing run only at set-up, so they are
// marked cold and built for size.

#include "vector/seg2d.h"

#include <cstdio>
#include <cstdlib>

#include "foundation/report.h"
#include "imaging/img.h"
#include "vector/box2d.h"
#include "vector/vec2d.h"

namespace {

// True when the segment and both of its ends exist.
bool whole(const SEG2D* segment) {
  return segment != nullptr && segment->start != nullptr && segment->end != nullptr;
}

}  // namespace

[[gnu::cold]] SEG2D* SEG2DNew() {
  auto* segment = static_cast<SEG2D*>(std::calloc(1, sizeof(SEG2D)));
  if (segment == nullptr) { SEG2DError(); return nullptr; }
  segment->start = VEC2DNew();
  segment->end = VEC2DNew();
  if (!whole(segment)) { SEG2DError(); SEG2DFree(&segment); return nullptr; }
  segment->end->x = 1;
  segment->end->y = 1;
  return segment;
}

// Frees whichever ends exist, then the record.
[[gnu::cold]] void SEG2DFree(SEG2D** segment) {
  if (segment == nullptr || *segment == nullptr) { SEG2DError(); return; }
  if ((*segment)->start != nullptr) VEC2DFree(&(*segment)->start);
  if ((*segment)->end != nullptr) VEC2DFree(&(*segment)->end);
  std::free(*segment);
  *segment = nullptr;
}

void SEG2DCopy(const SEG2D* source, SEG2D* destination) {
  if (!whole(source) || !whole(destination)) { SEG2DError(); return; }
  VEC2DCopy(source->start, destination->start);
  VEC2DCopy(source->end, destination->end);
}

// Draws start to end in the start's colour; the end's colour is not used.
void SEG2DDraw(const SEG2D* segment, IMG* image) {
  if (!whole(segment)) { SEG2DError(); return; }
  if (image == nullptr) { SEG2DError(); return; }
  const VEC2D* a = segment->start;
  const VEC2D* b = segment->end;
  IMGLine(image, a->x, a->y, b->x, b->y, a->color);
}

void SEG2DMul(SEG2D* segment, const VEC2D* factors) {
  if (!whole(segment)) { SEG2DError(); return; }
  if (factors == nullptr) { SEG2DError(); return; }
  VEC2DMul(segment->start, factors);
  VEC2DMul(segment->end, factors);
}

void SEG2DRotate(SEG2D* segment, int32_t angle) {
  if (!whole(segment)) { SEG2DError(); return; }
  VEC2DRotate(segment->start, angle);
  VEC2DRotate(segment->end, angle);
}

void SEG2DTranslate(SEG2D* segment, const VEC2D* offset) {
  if (!whole(segment)) { SEG2DError(); return; }
  if (offset == nullptr) { SEG2DError(); return; }
  VEC2DAdd(offset, segment->start);
  VEC2DAdd(offset, segment->end);
}

// Inclusive bounding-box overlap: boxes sharing only an edge or a corner meet.
int32_t SEG2DBoxesMeet(const SEG2D* a, const SEG2D* b) {
  BOX2D boxA{}, boxB{};
  if (!BOX2DOfSegment(a, boxA) || !BOX2DOfSegment(b, boxB)) { SEG2DError(); return 0; }
  return BOX2DMeet(boxA, boxB) ? 1 : 0;
}

void SEG2DError() {
  velk::report(velk::Switch::Off, "SEG2D error\n");
}
