// TRANSFORM: an object's scale, rotation and position as four factors and an
// offset, shared by the plain transforms (transform.cpp), their vector forms
// (transform_sse2.cpp) and the transformed drawing (obj2d.cpp). Scaling then
// rotating gives x' = (c sx x - s sy y) >> 15 and y' = (s sx x + c sy y) >> 15, and
// since every product and sum wraps modulo 2^32 before the shift, c sx and the
// others can be multiplied out once for all points. Angle 0 leaves the scaled
// points exact, as VEC2DRotate does.
#pragma once

#include <cstdint>

#include "foundation/simd.h"
#include "foundation/wrap.h"
#include "vector/box2d.h"
#include "vector/vec2d.h"

struct OBJ2D;

struct TRANSFORM {
  bool rotates;
  int32_t xx;  // c sx, or sx without a rotation
  int32_t xy;  // -s sy
  int32_t yx;  // s sx
  int32_t yy;  // c sy, or sy without a rotation
  VEC2D offset;
};

// The transform of the object's scale, angle and position (the object is whole).
TRANSFORM TRANSFORMOf(const OBJ2D* object);

// The plain formula: VEC2DMul by the scale, VEC2DRotate by the angle, VEC2DAdd of
// the position; every vector form gives exactly its values.
inline void TRANSFORMPoint(VEC2D* p, const TRANSFORM& t) {
  int32_t x = WRAPMul(t.xx, p->x);
  int32_t y = WRAPMul(t.yy, p->y);
  if (t.rotates) {
    x = WRAPAdd(x, WRAPMul(t.xy, p->y)) >> 15;
    y = WRAPAdd(WRAPMul(t.yx, p->x), y) >> 15;
  }
  p->x = WRAPAdd(x, t.offset.x);
  p->y = WRAPAdd(y, t.offset.y);
}

#if defined(VELK_SSE2)
// Transforms the points (x[i], y[i]) to (toX[i], toY[i]) four at a time from the
// first, as long as four in a row fit 16 bits; returns how many it did.
int32_t TRANSFORMFour(const TRANSFORM& t, const int32_t* x, const int32_t* y, int32_t* toX, int32_t* toY, int32_t count);
#endif
#if defined(VELK_WIDE)
// OBJ2DTransformStrokes with AVX2 (CPUHasAVX2), for a multiple of four strokes.
BOX2D TRANSFORMStrokesWide(const TRANSFORM& t, const int32_t* x, const int32_t* y, int32_t* toX, int32_t* toY, int32_t count,
                           int32_t* edges);
#endif
