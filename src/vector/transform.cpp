// The transforms of wire objects: the object's own points in place, separate
// arrays of points, and strokes with their boxes. Each runs the plain formula of
// vector/transform.h on the points its vector forms (transform_sse2.cpp) leave.

#include "vector/transform.h"

#include <cstdint>

#include "foundation/cpu.h"
#include "foundation/list.h"
#include "foundation/simd.h"
#include "foundation/sine.h"
#include "vector/box2d.h"
#include "vector/obj2d.h"
#include "vector/vec2d.h"

namespace {

// One point of OBJ2DTransformXY, kept out of line: past the last four there are
// too few points to gain from the compiler's widened copy of the loop.
__attribute__((noinline)) void transformOne(int32_t x, int32_t y, const TRANSFORM& t, int32_t& toX, int32_t& toY) {
  VEC2D p{x, y, 0};
  TRANSFORMPoint(&p, t);
  toX = p.x;
  toY = p.y;
}

}  // namespace

__attribute__((noinline)) TRANSFORM TRANSFORMOf(const OBJ2D* object) {
  const VEC2D& scale = *object->scale;
  if (object->angle == 0) return TRANSFORM{false, scale.x, 0, 0, scale.y, *object->position};
  const int32_t s = SINESin(object->angle);
  const int32_t c = SINECos(object->angle);
  return TRANSFORM{true,
                   WRAPMul(c, scale.x), WRAPMul(-s, scale.y),
                   WRAPMul(s, scale.x), WRAPMul(c, scale.y),
                   *object->position};
}

// Scales, rotates and moves every point in place, last to first. The points are
// the segments' own ends, never the scale or the position, so both are read once.
[[gnu::cold]] void OBJ2DTransform(OBJ2D* object) {
  if (!OBJ2DWhole(object)) { OBJ2DError(); return; }
  const TRANSFORM transform = TRANSFORMOf(object);
  void* const* points = object->points->items;
  for (int32_t i = object->points->count - 1; i >= 0; --i) {
    if (points[i] != nullptr) TRANSFORMPoint(static_cast<VEC2D*>(points[i]), transform);
  }
}

// The same transform as OBJ2DTransform over separate arrays of x and y, so that a
// caller keeping its points in place of the object's pays for no pointers. With
// SSE2, four at a time as long as they fit 16 bits (as a shape's grid does); the
// rest one by one. Built for size: where AVX2 is at hand, the frames' points go
// through the strokes' form.
[[gnu::cold]] void OBJ2DTransformXY(const OBJ2D* object, const int32_t* x, const int32_t* y, int32_t* toX, int32_t* toY, int32_t count) {
  if (!OBJ2DWhole(object) || x == nullptr || y == nullptr || toX == nullptr || toY == nullptr) { OBJ2DError(); return; }
  const TRANSFORM t = TRANSFORMOf(object);
  int32_t i = 0;
#if defined(VELK_SSE2)
  i = TRANSFORMFour(t, x, y, toX, toY, count);
#endif
  for (; i < count; ++i) transformOne(x[i], y[i], t, toX[i], toY[i]);
}

// OBJ2DTransformXY of the 2 count points, then BOX2DStrokes of the strokes from
// point k to point count + k; with AVX2, for a multiple of four strokes, both in
// one pass while the points are in registers.
BOX2D OBJ2DTransformStrokes(const OBJ2D* object, const int32_t* x, const int32_t* y, int32_t* toX, int32_t* toY, int32_t count,
                            int32_t* edges) {
  if (!OBJ2DWhole(object) || x == nullptr || y == nullptr || toX == nullptr || toY == nullptr || edges == nullptr) {
    OBJ2DError();
    return BOX2DEmpty;
  }
#if defined(VELK_WIDE)
  if (count % 4 == 0 && CPUHasAVX2()) return TRANSFORMStrokesWide(TRANSFORMOf(object), x, y, toX, toY, count, edges);
#endif
  OBJ2DTransformXY(object, x, y, toX, toY, 2 * count);
  return BOX2DStrokes(toX, toY, toX + count, toY + count, count, edges, edges + count, edges + 2 * count, edges + 3 * count);
}
