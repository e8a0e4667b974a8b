// Wire objects: segments in a local grid plus a transform (scale, rotation,
// position). The point list holds the very end vectors the segments own, so moving
// points moves strokes. Text fields are shared with copies and owned by the parser.
// Making, copying and freeing run only while shapes are parsed and scenes set up,
// never in a frame, so they are marked cold and built for size. The transforms are
// vector/transform.cpp's.

#include "vector/obj2d.h"

#include <cstdio>
#include <cstdlib>

#include "foundation/list.h"
#include "foundation/report.h"
#include "imaging/img.h"
#include "vector/box2d.h"
#include "vector/seg2d.h"
#include "vector/transform.h"
#include "vector/vec2d.h"

namespace {

// The point or segment at index, or null outside the list or for an empty entry.
// A point index outside is no misuse (a farthest of -1 means none), so the list is
// not asked and reports nothing.
VEC2D* pointAt(const OBJ2D* object, int32_t index) {
  if (index < 0 || index >= object->points->count) return nullptr;
  return static_cast<VEC2D*>(LISTGet(object->points, index));
}
SEG2D* segmentAt(const OBJ2D* object, int32_t index) {
  return static_cast<SEG2D*>(LISTGet(object->segments, index));
}

// Grows the list until `more` items fit without a further allocation, so that an
// append cannot fail half-way through adding a segment.
bool reserve(LIST* list, int32_t more) {
  while (list->capacity - list->count < more) {
    if (!LISTGrow(list)) return false;
  }
  return true;
}

}  // namespace

[[gnu::cold]] OBJ2D* OBJ2DNew() {
  auto* object = static_cast<OBJ2D*>(std::calloc(1, sizeof(OBJ2D)));
  if (object == nullptr) { OBJ2DError(); return nullptr; }
  object->farthest = -1;
  object->position = VEC2DNew();
  object->scale = VEC2DNew();
  object->points = LISTNew();
  object->segments = LISTNew();
  if (!OBJ2DWhole(object)) { OBJ2DError(); OBJ2DFree(&object); return nullptr; }
  object->scale->x = 1;
  object->scale->y = 1;
  return object;
}

// Frees what the object owns; the texts are left to their owner.
[[gnu::cold]] void OBJ2DFree(OBJ2D** object) {
  if (object == nullptr || *object == nullptr) { OBJ2DError(); return; }
  OBJ2D* o = *object;
  if (o->position != nullptr) VEC2DFree(&o->position);
  if (o->scale != nullptr) VEC2DFree(&o->scale);
  if (o->segments != nullptr) {
    for (int32_t i = 0; i < o->segments->count; ++i) {
      SEG2D* s = segmentAt(o, i);
      if (s != nullptr) SEG2DFree(&s);
    }
    LISTFree(&o->segments);
  }
  if (o->points != nullptr) LISTFree(&o->points);
  std::free(o);
  *object = nullptr;
}

// Frees a parse result: each object with its four texts, then the list.
[[gnu::cold]] void OBJ2DFreeParsed(LIST** objects) {
  if (objects == nullptr || *objects == nullptr) { OBJ2DError(); return; }
  for (int32_t i = 0; i < (*objects)->count; ++i) {
    auto* o = static_cast<OBJ2D*>(LISTGet(*objects, i));
    if (o == nullptr) continue;
    std::free(o->name);
    std::free(o->version);
    std::free(o->author);
    std::free(o->type);
    OBJ2DFree(&o);
  }
  LISTFree(objects);
}

// Takes the segment over; only its end can become the farthest point.
[[gnu::cold]] void OBJ2DAddSegment(OBJ2D* object, SEG2D* segment) {
  if (object == nullptr || object->points == nullptr || object->segments == nullptr) {
    OBJ2DError();
    return;
  }
  if (segment == nullptr) { OBJ2DError(); return; }
  if (!reserve(object->segments, 1) || !reserve(object->points, 2)) {
    OBJ2DError();
    SEG2DFree(&segment);
    return;
  }
  LISTAdd(object->segments, segment);
  LISTAdd(object->points, segment->start);
  LISTAdd(object->points, segment->end);
  const int32_t end = object->points->count - 1;
  if (OBJ2DIsFarther(object, end)) object->farthest = end;
}

// 1 when the point is strictly farther out than the farthest one, or none is set.
[[gnu::cold]] int32_t OBJ2DIsFarther(const OBJ2D* object, int32_t index) {
  if (object == nullptr || object->points == nullptr) { OBJ2DError(); return 0; }
  const VEC2D* candidate = pointAt(object, index);
  if (candidate == nullptr) { OBJ2DError(); return 0; }
  const VEC2D* current = pointAt(object, object->farthest);
  if (current == nullptr) return 1;
  return VEC2DLength2(candidate) > VEC2DLength2(current) ? 1 : 0;
}

// Copies points (last to first), transform, colour, text pointers and farthest.
[[gnu::cold]] void OBJ2DCopy(const OBJ2D* source, OBJ2D* destination) {
  if (!OBJ2DWhole(source) || !OBJ2DWhole(destination)) { OBJ2DError(); return; }
  if (source->points->count != destination->points->count) { OBJ2DError(); return; }
  void* const* from = source->points->items;
  void* const* to = destination->points->items;
  for (int32_t i = source->points->count - 1; i >= 0; --i) {
    if (from[i] == nullptr || to[i] == nullptr) continue;
    *static_cast<VEC2D*>(to[i]) = *static_cast<const VEC2D*>(from[i]);
  }
  VEC2DCopy(source->position, destination->position);
  VEC2DCopy(source->scale, destination->scale);
  destination->angle = source->angle;
  destination->color = source->color;
  destination->name = source->name;
  destination->version = source->version;
  destination->author = source->author;
  destination->type = source->type;
  destination->farthest = source->farthest;
}

// Builds an object with as many fresh segments as the source, then copies into it.
[[gnu::cold]] OBJ2D* OBJ2DClone(const OBJ2D* source) {
  if (!OBJ2DWhole(source)) { OBJ2DError(); return nullptr; }
  OBJ2D* clone = OBJ2DNew();
  if (clone == nullptr) return nullptr;
  for (int32_t i = 0; i < source->segments->count; ++i) {
    SEG2D* s = SEG2DNew();
    if (s == nullptr) { OBJ2DError(); OBJ2DFree(&clone); return nullptr; }
    OBJ2DAddSegment(clone, s);
  }
  OBJ2DCopy(source, clone);
  return clone;
}

// Draws the stored strokes, last first, so the first segment ends up on top.
void OBJ2DDraw(const OBJ2D* object, IMG* image) {
  if (object == nullptr || object->segments == nullptr) { OBJ2DError(); return; }
  if (image == nullptr) { OBJ2DError(); return; }
  void* const* segments = object->segments->items;
  for (int32_t i = object->segments->count - 1; i >= 0; --i) {
    const auto* s = static_cast<const SEG2D*>(segments[i]);
    if (s == nullptr) continue;
    // SEG2DDraw itself only for a segment without both ends, which it reports.
    if (s->start == nullptr || s->end == nullptr) SEG2DDraw(s, image);
    else IMGLine(image, s->start->x, s->start->y, s->end->x, s->end->y, s->start->color);
  }
}

// Draws each stroke transformed through scratch ends on the stack, leaving the
// object as it was and allocating nothing.
void OBJ2DDrawTransformed(const OBJ2D* object, IMG* image) {
  if (!OBJ2DWhole(object)) { OBJ2DError(); return; }
  if (image == nullptr) { OBJ2DError(); return; }
  const TRANSFORM transform = TRANSFORMOf(object);
  void* const* segments = object->segments->items;
  for (int32_t i = object->segments->count - 1; i >= 0; --i) {
    const auto* s = static_cast<const SEG2D*>(segments[i]);
    if (s == nullptr || s->start == nullptr || s->end == nullptr) continue;
    VEC2D start = *s->start;
    VEC2D end = *s->end;
    TRANSFORMPoint(&start, transform);
    TRANSFORMPoint(&end, transform);
    IMGLine(image, start.x, start.y, end.x, end.y, start.color);
  }
}

void OBJ2DSetColor(OBJ2D* object, uint32_t color) {
  if (object == nullptr || object->points == nullptr) { OBJ2DError(); return; }
  object->color = color;
  void* const* points = object->points->items;
  for (int32_t i = 0; i < object->points->count; ++i) {
    if (points[i] != nullptr) static_cast<VEC2D*>(points[i])->color = color;
  }
}

// Radius pre-test, then the first pair of segments whose boxes meet.
int32_t OBJ2DCollide(const OBJ2D* a, const OBJ2D* b) {
  if (!OBJ2DWhole(a) || !OBJ2DWhole(b)) { OBJ2DError(); return 0; }
  if (a->points->count == 0 || b->points->count == 0) { OBJ2DError(); return 0; }
  if (OBJ2DNear(a, b) == 0) return 0;
  return BOX2DSegmentsMeet(a->segments, b->segments) ? 1 : 0;
}

// The bound of OBJ2DWithinReach over the squared radii about the positions.
int32_t OBJ2DNear(const OBJ2D* a, const OBJ2D* b) {
  if (!OBJ2DWhole(a) || !OBJ2DWhole(b)) { OBJ2DError(); return 0; }
  const VEC2D* pa = pointAt(a, a->farthest);
  const VEC2D* pb = pointAt(b, b->farthest);
  if (pa == nullptr || pb == nullptr) { OBJ2DError(); return 0; }
  const auto ra = static_cast<uint32_t>(VEC2DDistance2(pa->x, pa->y, a->position->x, a->position->y));
  const auto rb = static_cast<uint32_t>(VEC2DDistance2(pb->x, pb->y, b->position->x, b->position->y));
  const int32_t d = VEC2DDistance2(a->position->x, a->position->y, b->position->x, b->position->y);
  return OBJ2DWithinReach(ra, rb, d) ? 1 : 0;
}

void OBJ2DError() {
  velk::report(velk::Switch::Off, "OBJ2D error\n");
}
