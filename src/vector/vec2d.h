// VEC2D: the point of all vector graphics, integer pixels (y downwards) that also
// carry a colour. Rotation is fixed point with the sine table; angles are 1/1024 turn.
#pragma once

#include <cstdint>

#include "foundation/wrap.h"

struct VEC2D {
  int32_t x;       // pixels to the right, or the horizontal factor of a scale
  int32_t y;       // pixels downwards, or the vertical factor of a scale
  uint32_t color;  // 0x00RRGGBB
};

// Creates (0, 0) in white; null when memory runs out.
VEC2D* VEC2DNew();
// Frees the vector and nulls the caller's pointer.
void VEC2DFree(VEC2D** vector);
// Copies x, y and colour of source into destination.
void VEC2DCopy(const VEC2D* source, VEC2D* destination);
// Adds offset to target (the second argument changes).
void VEC2DAdd(const VEC2D* offset, VEC2D* target);
// Subtracts other from target (the first argument changes).
void VEC2DSub(VEC2D* target, const VEC2D* other);
// Multiplies target by factors, axis by axis.
void VEC2DMul(VEC2D* target, const VEC2D* factors);
// Rotates target about (0, 0) by angle; angle 0 leaves it exact.
void VEC2DRotate(VEC2D* target, int32_t angle);
// Returns x * x + y * y, or -1 for a missing vector.
int32_t VEC2DLength2(const VEC2D* vector);
// The squared distance between (ax, ay) and (bx, by), wrapping like VEC2DSub and
// VEC2DLength2.
inline int32_t VEC2DDistance2(int32_t ax, int32_t ay, int32_t bx, int32_t by) {
  const int32_t dx = WRAPSub(ax, bx);
  const int32_t dy = WRAPSub(ay, by);
  return WRAPAdd(WRAPMul(dx, dx), WRAPMul(dy, dy));
}
// Reports a misuse ("VEC2D error"); this module's switch is on in every build.
void VEC2DError();
