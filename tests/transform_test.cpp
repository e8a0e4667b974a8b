// Transforms: the order of scale, rotation and position, and the transform of an
// object's points, of arrays and of strokes with their boxes (every vector form)
// and the transformed drawing against one VEC2D or SEG2D operation at a time.

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstdint>
#include <utility>
#include <vector>

#include "fixtures.h"
#include "foundation/list.h"
#include "imaging/img.h"
#include "objects.h"
#include "vector/box2d.h"
#include "vector/obj2d.h"
#include "vector/seg2d.h"
#include "vector/vec2d.h"

namespace {

using fixtures::Pixels;
using fixtures::lit;
using namespace objects;

// The plain forms of the transform and the transformed drawing, one VEC2D or
// SEG2D operation at a time, as references for randomized objects.
void plainTransform(OBJ2D* o) {
  for (int32_t i = o->points->count - 1; i >= 0; --i) {
    VEC2D* p = pointAt(o, i);
    VEC2DMul(p, o->scale);
    VEC2DRotate(p, o->angle);
    VEC2DAdd(o->position, p);
  }
}

void plainDrawTransformed(const OBJ2D* o, IMG* image) {
  VEC2D start{};
  VEC2D end{};
  SEG2D scratch{&start, &end};
  for (int32_t i = o->segments->count - 1; i >= 0; --i) {
    SEG2DCopy(segmentAt(o, i), &scratch);
    SEG2DMul(&scratch, o->scale);
    SEG2DRotate(&scratch, o->angle);
    SEG2DTranslate(&scratch, o->position);
    SEG2DDraw(&scratch, image);
  }
}

// Scale first, then rotation, then position: (8, 0) scaled by (2, 1) is (16, 0),
// turned a quarter is (0, 15), moved is (100, 65).
TEST(Transform, TransformScalesRotatesThenMoves) {
  struct Case {
    VEC2D scale;
    int32_t angle;
    VEC2D position;
    VEC2D point, expected;
  };
  constexpr Case cases[] = {
      {{2, 2, 0}, 0, {10, 20, 0}, {3, 4, 0}, {16, 28, 0}},
      {{1, 1, 0}, 256, {0, 0, 0}, {16, 0, 0}, {0, 15, 0}},
      {{2, 1, 0}, 256, {100, 50, 0}, {8, 0, 0}, {100, 65, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.angle);
    OBJ2D* o = make({{c.point.x, c.point.y, c.point.x, c.point.y}});
    *o->scale = c.scale;
    o->angle = c.angle;
    *o->position = c.position;
    OBJ2DTransform(o);
    EXPECT_EQ(at(pointAt(o, 0)), at(&c.expected));
    EXPECT_EQ(at(pointAt(o, 1)), at(&c.expected));
    EXPECT_EQ(at(o->position), at(&c.position));
    OBJ2DFree(&o);
  }
}

// Scales of any sign (0 included) and beyond 16 bits, angles of 0, whole turns and
// any other, and coordinates large enough to wrap in 32 bits; now and then a few
// coordinates just inside or just beyond 16 bits among small ones.
TEST(Transform, TransformAndDrawTransformedMatchThePlainOperationsOnRandomObjects) {
  Draws d{7130};
  const int32_t angles[] = {0, 1024, -128, 256, 3000};
  const int32_t spreads[] = {20, 20, 20, 20, 40000};
  const int32_t scales[] = {3, 3, 1 << 20};
  const int32_t edges[] = {-32769, -32768, 32767, 32768};
  for (int round = 0; round < 300; ++round) {
    OBJ2D* fast = randomObject(d, spreads[round % 5]);
    if (round % 5 == 3) {
      for (int planted = d.within(1, 3); planted > 0; --planted) {
        VEC2D* p = pointAt(fast, d.below(static_cast<uint32_t>(fast->points->count)));
        (d.below(2) == 0 ? p->x : p->y) = edges[d.below(4)];
      }
    }
    const int32_t scale = scales[round % 3];
    *fast->scale = VEC2D{d.within(-scale, scale), d.within(-scale, scale), 0};
    fast->angle = round % 2 == 0 ? angles[round / 2 % 5] : d.within(-5000, 5000);
    *fast->position = VEC2D{d.within(-100, 200), d.within(-100, 200), 0};
    OBJ2D* plain = OBJ2DClone(fast);
    Canvas drawnFast;
    Canvas drawnPlain;
    OBJ2DDrawTransformed(fast, drawnFast);
    plainDrawTransformed(plain, drawnPlain);
    for (int32_t y = 0; y < 128; ++y)
      for (int32_t x = 0; x < 128; ++x)
        ASSERT_EQ(IMGGetPixel(drawnFast, x, y), IMGGetPixel(drawnPlain, x, y)) << "round " << round;
    // The arrays' form, from the points before the transform moves them.
    const int32_t count = fast->points->count;
    std::vector<int32_t> x(count), y(count), toX(count), toY(count);
    for (int32_t i = 0; i < count; ++i) {
      x[i] = pointAt(fast, i)->x;
      y[i] = pointAt(fast, i)->y;
    }
    OBJ2DTransformXY(fast, x.data(), y.data(), toX.data(), toY.data(), count);
    // The strokes' form over the first n strokes, starts first and then ends, and
    // their boxes; n a multiple of four in odd rounds, as the wide form takes them.
    const int32_t n = round % 2 == 1 ? count / 2 & ~3 : count / 2;
    std::vector<int32_t> sx(2 * n), sy(2 * n), strokeX(2 * n + 1, 77), strokeY(2 * n + 1, 77), edges(4 * n + 1, 77);
    for (int32_t k = 0; k < n; ++k) {
      sx[k] = x[2 * k], sy[k] = y[2 * k];
      sx[n + k] = x[2 * k + 1], sy[n + k] = y[2 * k + 1];
    }
    const BOX2D all = OBJ2DTransformStrokes(fast, sx.data(), sy.data(), strokeX.data(), strokeY.data(), n, edges.data());
    OBJ2DTransform(fast);
    plainTransform(plain);
    for (int32_t i = 0; i < count; ++i) {
      ASSERT_EQ(at(pointAt(fast, i)), at(pointAt(plain, i))) << "round " << round << ", point " << i;
      ASSERT_EQ(pointAt(fast, i)->color, pointAt(plain, i)->color);
      ASSERT_EQ(std::make_pair(toX[i], toY[i]), at(pointAt(plain, i))) << "round " << round << ", point " << i;
    }
    BOX2D expectedAll = BOX2DEmpty;
    for (int32_t k = 0; k < n; ++k) {
      const VEC2D* start = pointAt(plain, 2 * k);
      const VEC2D* end = pointAt(plain, 2 * k + 1);
      ASSERT_EQ(std::make_pair(strokeX[k], strokeY[k]), at(start)) << "round " << round << ", stroke " << k;
      ASSERT_EQ(std::make_pair(strokeX[n + k], strokeY[n + k]), at(end)) << "round " << round << ", stroke " << k;
      BOX2D box = BOX2DEmpty;
      BOX2DAddPoint(box, start->x, start->y);
      BOX2DAddPoint(box, end->x, end->y);
      BOX2DAddBox(expectedAll, box);
      ASSERT_EQ((std::array{edges[k], edges[n + k], edges[2 * n + k], edges[3 * n + k]}),
                (std::array{box.left, box.top, box.right, box.bottom}))
          << "round " << round << ", stroke " << k;
    }
    ASSERT_EQ((std::array{strokeX[2 * n], strokeY[2 * n], edges[4 * n]}), (std::array{77, 77, 77})) << "round " << round;
    ASSERT_EQ((std::array{all.left, all.top, all.right, all.bottom}),
              (std::array{expectedAll.left, expectedAll.top, expectedAll.right, expectedAll.bottom}))
        << "round " << round;
    OBJ2DFree(&fast);
    OBJ2DFree(&plain);
  }
}

}  // namespace
