// Contact of two objects: the radius pre-test's loose bound, the segment boxes,
// and OBJ2DCollide against a plain test of every pair of segments.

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

// The plain contact test: the pre-test, then every pair of segments in order.
int32_t plainCollide(const OBJ2D* a, const OBJ2D* b) {
  if (OBJ2DNear(a, b) == 0) return 0;
  for (int32_t i = 0; i < a->segments->count; ++i)
    for (int32_t j = 0; j < b->segments->count; ++j)
      if (SEG2DBoxesMeet(segmentAt(a, i), segmentAt(b, j))) return 1;
  return 0;
}

// The bound is ra + rb + ra * rb over squared radii, in wrapping 32-bit arithmetic.
TEST(Collide, NearComparesSquaredDistanceWithTheLooseBound) {
  struct Case {
    const char* what;
    Stroke a;
    int32_t ax, ay;
    Stroke b;
    int32_t bx, by;
    int32_t near;
  };
  constexpr Case cases[] = {
      {"ra = rb = 1, d = 2", {0, 0, 1, 0}, 0, 0, {1, 1, 1, 2}, 1, 1, 1},
      {"ra = rb = 1, d = 4", {0, 0, 1, 0}, 0, 0, {2, 0, 3, 0}, 2, 0, 0},
      {"ra = rb = 4, d = 20: circles apart", {0, 0, 2, 0}, 0, 0, {4, 2, 6, 2}, 4, 2, 1},
      {"ra = rb = 4, d = 25", {0, 0, 2, 0}, 0, 0, {5, 0, 7, 0}, 5, 0, 0},
      // 0x10000 squared wraps to 0, so the bound is 0 and d = 1 fails.
      {"radii wrap to 0", {0, 0, 0x10000, 0}, 0, 0, {1, 0, 0x10001, 0}, 1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OBJ2D* a = make({c.a}, c.ax, c.ay);
    OBJ2D* b = make({c.b}, c.bx, c.by);
    EXPECT_EQ(OBJ2DNear(a, b), c.near);
    EXPECT_EQ(OBJ2DNear(b, a), c.near);
    OBJ2DFree(&a);
    OBJ2DFree(&b);
  }
}

TEST(Collide, CollideNeedsNearnessAndMeetingBoxes) {
  OBJ2D* corner = make({{0, 0, 10, 0}, {0, 0, 0, 10}});
  OBJ2D* crossing = make({{5, -5, 5, 5}});
  OBJ2D* below = make({{0, 5, 10, 5}});  // meets the second stroke of corner only
  OBJ2D* flat = make({{0, 0, 10, 0}});
  // Its stroke overlaps corner's, but its radius is 0 and its position 1000 away.
  OBJ2D* distant = make({{0, 0, 1000, 0}}, 1000, 0);
  OBJ2D* empty = OBJ2DNew();
  ASSERT_EQ(OBJ2DNear(flat, below), 1);
  struct Case {
    const char* what;
    const OBJ2D* a;
    const OBJ2D* b;
    int32_t collide;
  };
  const Case cases[] = {
      {"itself", corner, corner, 1},
      {"crossing strokes", corner, crossing, 1},
      {"a later stroke meets", corner, below, 1},
      {"near, boxes apart", flat, below, 0},
      {"boxes meet, not near", corner, distant, 0},
      {"no points", corner, empty, 0},
      {"missing", corner, nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(OBJ2DCollide(c.a, c.b), c.collide);
    EXPECT_EQ(OBJ2DCollide(c.b, c.a), c.collide);
  }
  EXPECT_EQ(OBJ2DNear(corner, empty), 0);
  for (OBJ2D* o : {corner, crossing, below, flat, distant, empty}) OBJ2DFree(&o);
}

// Pairs placed from far apart to overlapping, among them objects with a missing
// stroke end (which no box test can meet) and objects near the edge of the
// coordinate range.
TEST(Collide, CollideMatchesThePlainTestOnRandomPairs) {
  Draws d{2012};
  int32_t touching = 0;
  for (int round = 0; round < 2000; ++round) {
    OBJ2D* a = randomObject(d, 8);
    OBJ2D* b = randomObject(d, 8);
    const int32_t reach = round % 3 == 0 ? 60 : 20;
    for (OBJ2D* o : {a, b}) {
      *o->position = VEC2D{d.within(-reach, reach), d.within(-reach, reach), 0};
      OBJ2DTransform(o);
    }
    // The detached end stays in the point list, so it is freed only at the end.
    VEC2D* detached = nullptr;
    if (round % 7 == 3) std::swap(detached, segmentAt(b, 0)->end);
    if (round % 11 == 5) {
      // Moved to the top of the range, where some coordinates wrap to the bottom.
      const auto move = [](int32_t& v) { v = static_cast<int32_t>(static_cast<uint32_t>(v) + (INT32_MAX - 10u)); };
      for (int32_t i = 0; i < a->points->count; ++i) move(pointAt(a, i)->x);
      move(a->position->x);
    }
    const int32_t expected = plainCollide(a, b);
    touching += expected;
    ASSERT_EQ(OBJ2DCollide(a, b), expected) << "round " << round;
    ASSERT_EQ(OBJ2DCollide(b, a), plainCollide(b, a)) << "round " << round;
    OBJ2DFree(&a);
    OBJ2DFree(&b);
    if (detached != nullptr) VEC2DFree(&detached);
  }
  EXPECT_GT(touching, 200);  // both answers occur often
  EXPECT_LT(touching, 1800);
}

// Long objects whose only meeting stroke is their last, on both sides of the
// number of strokes whose boxes the contact test keeps at hand.
TEST(Collide, CollideFindsTheLastStrokeOfLongObjects) {
  for (int32_t strokes : {63, 64, 65, 100}) {
    SCOPED_TRACE(strokes);
    OBJ2D* longOne = OBJ2DNew();
    for (int32_t k = 0; k + 1 < strokes; ++k) add(longOne, {k, 0, k, 1});
    add(longOne, {0, 9, 1, 9});
    OBJ2D* probe = make({{0, 8, 0, 10}});
    OBJ2D* miss = make({{0, 5, 0, 6}});
    EXPECT_EQ(OBJ2DCollide(probe, longOne), 1);
    EXPECT_EQ(OBJ2DCollide(longOne, probe), 1);
    EXPECT_EQ(OBJ2DCollide(miss, longOne), 0);
    for (OBJ2D* o : {longOne, probe, miss}) OBJ2DFree(&o);
  }
}

}  // namespace
