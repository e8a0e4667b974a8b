// 2D vectors: integer points with a colour. All arithmetic wraps in 32 bits (done
// in unsigned arithmetic and converted back once), so huge coordinates never hit
// undefined behaviour. Rotation is fixed point over the sine table. Making and
// freeing run only at set-up, so they are marked cold and built for size.

#include "vector/vec2d.h"

#include <cstdio>
#include <cstdlib>

#include "foundation/report.h"
#include "foundation/sine.h"
#include "foundation/wrap.h"

namespace {

constexpr uint32_t white = 0xFFFFFFu;

}  // namespace

[[gnu::cold]] VEC2D* VEC2DNew() {
  auto* vector = static_cast<VEC2D*>(std::calloc(1, sizeof(VEC2D)));
  if (vector == nullptr) return nullptr;  // no misuse: the caller reports running out
  vector->color = white;
  return vector;
}

[[gnu::cold]] void VEC2DFree(VEC2D** vector) {
  if (vector == nullptr || *vector == nullptr) { VEC2DError(); return; }
  std::free(*vector);
  *vector = nullptr;
}

void VEC2DCopy(const VEC2D* source, VEC2D* destination) {
  if (source == nullptr || destination == nullptr) { VEC2DError(); return; }
  *destination = *source;
}

// target += offset; the colour stays.
void VEC2DAdd(const VEC2D* offset, VEC2D* target) {
  if (offset == nullptr || target == nullptr) { VEC2DError(); return; }
  target->x = WRAPAdd(target->x, offset->x);
  target->y = WRAPAdd(target->y, offset->y);
}

// target -= other; the colour stays.
void VEC2DSub(VEC2D* target, const VEC2D* other) {
  if (target == nullptr || other == nullptr) { VEC2DError(); return; }
  target->x = WRAPSub(target->x, other->x);
  target->y = WRAPSub(target->y, other->y);
}

void VEC2DMul(VEC2D* target, const VEC2D* factors) {
  if (target == nullptr || factors == nullptr) { VEC2DError(); return; }
  target->x = WRAPMul(target->x, factors->x);
  target->y = WRAPMul(target->y, factors->y);
}

// Rotates about the origin; the shift by 15 against a peak of 32766 shrinks the
// vector slightly, so angle 0 is skipped to keep unrotated points exact.
void VEC2DRotate(VEC2D* target, int32_t angle) {
  if (target == nullptr) { VEC2DError(); return; }
  if (angle == 0) return;
  const int32_t s = SINESin(angle);
  const int32_t c = SINECos(angle);
  const int32_t x = target->x;
  const int32_t y = target->y;
  target->x = WRAPSub(WRAPMul(c, x), WRAPMul(s, y)) >> 15;
  target->y = WRAPAdd(WRAPMul(s, x), WRAPMul(c, y)) >> 15;
}

int32_t VEC2DLength2(const VEC2D* vector) {
  if (vector == nullptr) { VEC2DError(); return -1; }
  return WRAPAdd(WRAPMul(vector->x, vector->x), WRAPMul(vector->y, vector->y));
}

void VEC2DError() {
  velk::report(velk::Switch::On, "VEC2D error\n");
}
