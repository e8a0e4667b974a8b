// Wire objects: the farthest point, copies and clones, the transform order, the
// two ways of drawing, recolouring and the contact tests.

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstdint>
#include <initializer_list>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "imaging/img.h"
#include "foundation/list.h"
#include "vector/box2d.h"
#include "vector/obj2d.h"
#include "vector/seg2d.h"
#include "vector/vec2d.h"
#include "fixtures.h"
#include "misuse.h"

namespace {

using fixtures::Pixels;
using fixtures::lit;
// Checks wire objects first with strokes small enough to work out by hand, then with random
// objects compared against slow reference versions. Strokes enter an object through add, after
// which its point list and its segments share the same VEC2D records, so moving the points moves
// what is drawn. The contact functions read the points as already placed and use the position only
// as a centre, so random objects pass through OBJ2DTransform first. Each random test draws from a
// single Draws state, so one more or one fewer draw shifts the cases after it. Refused calls are
// checked last, against snapshots.
struct Stroke {
  int32_t x0, y0, x1, y1;
};

constexpr uint32_t red = 0xFF0000;
constexpr uint32_t green = 0x00FF00;

// A 128 x 128 image to draw into.
struct Canvas : fixtures::Image {
  Canvas() : fixtures::Image(128, 128) {}
};

// Both ends get the same colour. The new segment is not freed here after it is added: from then on
// it goes with the object and is released through OBJ2DFree.
void add(OBJ2D* o, Stroke s, uint32_t color = 0xFFFFFF) {
  SEG2D* seg = SEG2DNew();
  *seg->start = VEC2D{s.x0, s.y0, color};
  *seg->end = VEC2D{s.x1, s.y1, color};
  OBJ2DAddSegment(o, seg);
}

// Sets the position after the strokes and leaves their coordinates alone. The transform tests
// therefore read the strokes as relative to (0, 0), while the contact tests read them as final
// coordinates around px, py.
OBJ2D* make(std::initializer_list<Stroke> strokes, int32_t px = 0, int32_t py = 0) {
  OBJ2D* o = OBJ2DNew();
  for (const Stroke& s : strokes) add(o, s);
  o->position->x = px;
  o->position->y = py;
  return o;
}

// The list hands back untyped pointers, hence the cast. Index 2k is the start of stroke k and 2k +
// 1 its end.
VEC2D* pointAt(const OBJ2D* o, int32_t i) { return static_cast<VEC2D*>(LISTGet(o->points, i)); }
SEG2D* segmentAt(const OBJ2D* o, int32_t i) {
  return static_cast<SEG2D*>(LISTGet(o->segments, i));
}

// Leaves the colour out, so tests that care about colour compare it separately.
std::pair<int32_t, int32_t> at(const VEC2D* v) { return {v->x, v->y}; }

TEST(Obj2d, NewIsEmptyAndNeutral) {
  OBJ2D* o = OBJ2DNew();
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->name, nullptr);
  EXPECT_EQ(o->type, nullptr);
  EXPECT_EQ(at(o->position), (std::pair{0, 0}));
  EXPECT_EQ(at(o->scale), (std::pair{1, 1}));
  EXPECT_EQ(o->angle, 0);
  EXPECT_EQ(o->color, 0u);
  // -1 stands for no farthest point; an index of 0 would name a point that does not exist yet.
  EXPECT_EQ(o->farthest, -1);
  EXPECT_EQ(o->points->count, 0);
  EXPECT_EQ(o->segments->count, 0);
  OBJ2DFree(&o);
  EXPECT_EQ(o, nullptr);
}

TEST(Obj2d, PointsAreTheSegmentEnds) {
  OBJ2D* o = make({{0, 0, 3, 4}, {5, 6, 7, 8}});
  ASSERT_EQ(o->points->count, 4);
  for (int32_t k = 0; k < 2; ++k) {
    // Compares addresses, not coordinates. If the list held copies, a transform over the points
    // would leave the segments, and so the drawing, where they were.
    EXPECT_EQ(pointAt(o, 2 * k), segmentAt(o, k)->start);
    EXPECT_EQ(pointAt(o, 2 * k + 1), segmentAt(o, k)->end);
  }
  OBJ2DFree(&o);
}

// Only ends are candidates, and an equal length does not replace the farthest.
TEST(Obj2d, FarthestIsTheStrictlyFarthestEnd) {
  OBJ2D* o = OBJ2DNew();
  // The end (3, 4) has squared length 25 and becomes point 1.
  add(o, {0, 0, 3, 4});
  EXPECT_EQ(o->farthest, 1);
  // The start (9, 9) has squared length 162 but is passed over; the end (1, 1) has only 2, so
  // index 1 stays.
  add(o, {9, 9, 1, 1});
  EXPECT_EQ(o->farthest, 1);
  // (-4, 3) also has squared length 25, and a tie keeps the earlier index.
  add(o, {0, 0, -4, 3});
  EXPECT_EQ(o->farthest, 1);
  // (6, 0) has squared length 36, above 25. It is the end of the fourth stroke, hence index 7.
  add(o, {0, 0, 6, 0});
  EXPECT_EQ(o->farthest, 7);

  // The direct question accepts a start as well: 162 is above the 36 of point 7. Picking only ends
  // is thus the rule of adding a segment, not of this comparison.
  EXPECT_EQ(OBJ2DIsFarther(o, 2), 1);  // the start (9, 9)
  EXPECT_EQ(OBJ2DIsFarther(o, 5), 0);
  EXPECT_EQ(OBJ2DIsFarther(o, 8), 0);  // outside the list
  EXPECT_EQ(OBJ2DIsFarther(o, -1), 0);
  // With no farthest point recorded, even point 0 at (0, 0), whose length is 0, counts as farther.
  o->farthest = -1;
  EXPECT_EQ(OBJ2DIsFarther(o, 0), 1);
  OBJ2DFree(&o);
}

// Scale first, then rotation, then position: (8, 0) scaled by (2, 1) is (16, 0),
// turned a quarter is (0, 15), moved is (100, 65).
TEST(Obj2d, TransformScalesRotatesThenMoves) {
  struct Case {
    VEC2D scale;
    int32_t angle;
    VEC2D position;
    VEC2D point, expected;
  };
  // An angle of 256 is a quarter turn, so a whole turn is 1024. The integer rotation takes (16, 0)
  // to (0, 15) rather than (0, 16), and the expected values include that lost unit.
  constexpr Case cases[] = {
      {{2, 2, 0}, 0, {10, 20, 0}, {3, 4, 0}, {16, 28, 0}},
      {{1, 1, 0}, 256, {0, 0, 0}, {16, 0, 0}, {0, 15, 0}},
      {{2, 1, 0}, 256, {100, 50, 0}, {8, 0, 0}, {100, 65, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.angle);
    // Both ends lie on the same point, so the start and the end of a stroke are each checked
    // against the one expected result.
    OBJ2D* o = make({{c.point.x, c.point.y, c.point.x, c.point.y}});
    *o->scale = c.scale;
    o->angle = c.angle;
    *o->position = c.position;
    OBJ2DTransform(o);
    EXPECT_EQ(at(pointAt(o, 0)), at(&c.expected));
    EXPECT_EQ(at(pointAt(o, 1)), at(&c.expected));
    // The position is added to the points but is not reset, so a second OBJ2DTransform on the same
    // object would scale, turn and move the points again.
    EXPECT_EQ(at(o->position), at(&c.position));
    OBJ2DFree(&o);
  }
}

TEST(Obj2d, DrawPaintsTheFirstSegmentLast) {
  OBJ2D* o = OBJ2DNew();
  add(o, {0, 0, 4, 0}, red);
  add(o, {0, 0, 4, 0}, green);
  add(o, {2, 0, 9, 0}, green);
  Canvas image;
  OBJ2DDraw(o, image);
  // The red stroke was added first and shares pixels 0 to 4 with both green ones. Painting from
  // the last segment to the first leaves red on top there, and only beyond x = 4 does the third
  // stroke show.
  for (int32_t x = 0; x <= 4; ++x) EXPECT_EQ(IMGGetPixel(image, x, 0), red) << x;
  EXPECT_EQ(IMGGetPixel(image, 5, 0), green);
  OBJ2DFree(&o);
}

// Drawing transformed leaves the object as it was and paints what transforming a
// clone and drawing it as stored paints.
TEST(Obj2d, DrawTransformedMatchesTransformedCloneAndKeepsTheObject) {
  OBJ2D* o = make({{0, 0, 4, 0}, {1, 2, 1, 9}, {3, 3, 7, 5}}, 60, 40);
  *o->scale = VEC2D{2, 3, 0};
  o->angle = 300;
  Canvas once;
  // Receives the object twice. Had the first drawing altered the points, the second would light
  // other pixels and this image would differ from the one drawn once.
  Canvas twice;
  OBJ2DDrawTransformed(o, once);
  OBJ2DDrawTransformed(o, twice);
  OBJ2DDrawTransformed(o, twice);
  EXPECT_EQ(lit(once), lit(twice));
  EXPECT_EQ(at(pointAt(o, 0)), (std::pair{0, 0}));
  EXPECT_EQ(at(pointAt(o, 1)), (std::pair{4, 0}));
  EXPECT_EQ(at(pointAt(o, 5)), (std::pair{7, 5}));

  // The transform works in place, so it runs on a clone and the original keeps its points.
  OBJ2D* copy = OBJ2DClone(o);
  OBJ2DTransform(copy);
  Canvas stored;
  OBJ2DDraw(copy, stored);
  EXPECT_FALSE(lit(stored).empty());
  EXPECT_EQ(lit(once), lit(stored));
  OBJ2DFree(&copy);
  OBJ2DFree(&o);
}

TEST(Obj2d, DrawTransformedPlacesScaledStrokes) {
  OBJ2D* o = make({{0, 0, 4, 0}}, 10, 20);
  *o->scale = VEC2D{2, 2, 0};
  Canvas image;
  OBJ2DDrawTransformed(o, image);
  Pixels row;
  // The stroke from 0 to 4 doubles to 0 to 8 and moves by 10, which gives nine pixels from 10 to
  // 18. Its y of 0 lands on row 20.
  for (int32_t x = 10; x <= 18; ++x) row.insert({x, 20});
  EXPECT_EQ(lit(image), row);
  OBJ2DFree(&o);
}

TEST(Obj2d, CopyCarriesPointsTransformTextsAndFarthest) {
  char name[] = "shape";
  OBJ2D* source = make({{1, 2, 3, 4}, {5, 6, 7, 8}}, 30, 40);
  source->name = name;
  *source->scale = VEC2D{2, 3, 0};
  source->angle = 77;
  OBJ2DSetColor(source, red);
  // Adding strokes would have chosen index 3, the end (7, 8). Forcing 2 shows that a copy takes
  // over the stored index instead of working it out again.
  source->farthest = 2;

  // The target needs as many points as the source, here four, because copying writes into existing
  // points and adds none.
  OBJ2D* copy = make({{0, 0, 0, 0}, {0, 0, 0, 0}});
  OBJ2DCopy(source, copy);
  // Compares the pointer itself: the text is shared between source and copy, whereas points and
  // position below must be separate records.
  EXPECT_EQ(copy->name, name);
  EXPECT_EQ(at(pointAt(copy, 0)), (std::pair{1, 2}));
  EXPECT_EQ(at(pointAt(copy, 3)), (std::pair{7, 8}));
  EXPECT_EQ(pointAt(copy, 3)->color, red);
  EXPECT_NE(pointAt(copy, 3), pointAt(source, 3));
  EXPECT_NE(copy->position, source->position);
  EXPECT_EQ(at(copy->position), (std::pair{30, 40}));
  EXPECT_EQ(at(copy->scale), (std::pair{2, 3}));
  EXPECT_EQ(copy->angle, 77);
  EXPECT_EQ(copy->color, red);
  EXPECT_EQ(copy->farthest, 2);

  OBJ2D* clone = OBJ2DClone(source);
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(clone->segments->count, 2);
  EXPECT_EQ(clone->name, name);
  EXPECT_EQ(at(pointAt(clone, 2)), (std::pair{5, 6}));
  // A clone has to rebuild the sharing between its list and its segments, not merely hold equal
  // coordinates.
  EXPECT_EQ(pointAt(clone, 2), segmentAt(clone, 1)->start);
  EXPECT_EQ(clone->farthest, 2);
  source->name = nullptr;  // the texts belong to the parser's objects
  OBJ2DFree(&clone);
  OBJ2DFree(&copy);
  OBJ2DFree(&source);
}

TEST(Obj2d, CopyBetweenDifferentPointCountsChangesNothing) {
  // Ten points against twelve. The mismatch has to be noticed before anything is written, so both
  // the first point and the angle of the target must keep their old values.
  OBJ2D* source = make({{1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}});
  source->angle = 5;
  OBJ2D* target = make({{2, 2, 2, 2}, {2, 2, 2, 2}, {2, 2, 2, 2}, {2, 2, 2, 2}, {2, 2, 2, 2},
                        {2, 2, 2, 2}});
  OBJ2DCopy(source, target);
  EXPECT_EQ(at(pointAt(target, 0)), (std::pair{2, 2}));
  EXPECT_EQ(target->angle, 0);
  OBJ2DFree(&source);
  OBJ2DFree(&target);
}

TEST(Obj2d, SetColorRecoloursEveryStroke) {
  OBJ2D* o = make({{0, 0, 4, 0}, {0, 2, 4, 2}});
  OBJ2DSetColor(o, green);
  EXPECT_EQ(o->color, green);
  Canvas image;
  OBJ2DDraw(o, image);
  const Pixels pixels = lit(image);
  // Two strokes of five pixels each, on rows 0 and 2, without overlap.
  EXPECT_EQ(pixels.size(), 10u);
  for (const auto& [x, y] : pixels) EXPECT_EQ(IMGGetPixel(image, x, y), green);
  OBJ2DFree(&o);
}

// The bound is ra + rb + ra * rb over squared radii, in wrapping 32-bit arithmetic.
TEST(Obj2d, NearComparesSquaredDistanceWithTheLooseBound) {
  struct Case {
    const char* what;
    // Each stroke is given in final coordinates, and the pair after it is the object's position.
    // The squared radius is measured from that position to the farthest end: {1, 1, 1, 2} at (1,
    // 1) gives 1, not the 5 of the end (1, 2) seen from the origin.
    Stroke a;
    int32_t ax, ay;
    Stroke b;
    int32_t bx, by;
    int32_t near;
  };
  // With ra = rb = 1 the bound is 1 + 1 + 1 = 3, which admits d = 2 and rejects 4. With ra = rb =
  // 4 it is 4 + 4 + 16 = 24, which admits 20 although two circles of radius 2 reach only to a
  // squared distance of 16, and rejects 25.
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

TEST(Obj2d, CollideNeedsNearnessAndMeetingBoxes) {
  OBJ2D* corner = make({{0, 0, 10, 0}, {0, 0, 0, 10}});
  OBJ2D* crossing = make({{5, -5, 5, 5}});
  OBJ2D* below = make({{0, 5, 10, 5}});  // meets the second stroke of corner only
  OBJ2D* flat = make({{0, 0, 10, 0}});
  // Its stroke overlaps corner's, but its radius is 0 and its position 1000 away.
  OBJ2D* distant = make({{0, 0, 1000, 0}}, 1000, 0);
  OBJ2D* empty = OBJ2DNew();
  // Pins down that these two are near, so the 0 expected for them in the table can only come from
  // their boxes.
  ASSERT_EQ(OBJ2DNear(flat, below), 1);
  struct Case {
    const char* what;
    const OBJ2D* a;
    const OBJ2D* b;
    int32_t collide;
  };
  // For corner and distant the squared radii are 100 and 0, so the bound is 100, while the squared
  // distance of the positions is 1000000. Meeting boxes alone must not count.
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
  // The loop variable is a copy of each pointer, so OBJ2DFree clears the copy and the six names
  // keep stale addresses. They must not be used after this line.
  for (OBJ2D* o : {corner, crossing, below, flat, distant, empty}) OBJ2DFree(&o);
}

// The plain forms of the transform, the transformed drawing and the contact test,
// one VEC2D or SEG2D operation at a time, as references for randomized objects.
void plainTransform(OBJ2D* o) {
  for (int32_t i = o->points->count - 1; i >= 0; --i) {
    VEC2D* p = pointAt(o, i);
    // Scale, rotation and position have to be applied in this order; moving first would scale and
    // turn the offset as well.
    VEC2DMul(p, o->scale);
    VEC2DRotate(p, o->angle);
    VEC2DAdd(o->position, p);
  }
}

// Works on a scratch segment whose two ends are local vectors, so the object's own points are not
// touched. Running from the last stroke to the first keeps the stacking order of OBJ2DDraw, which
// matters because the random strokes overlap in different colours.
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

// Nearness is decided first, so meeting boxes cannot make distant objects collide. After that
// every pair of strokes is tried, with no boxes kept between pairs.
int32_t plainCollide(const OBJ2D* a, const OBJ2D* b) {
  if (OBJ2DNear(a, b) == 0) return 0;
  for (int32_t i = 0; i < a->segments->count; ++i)
    for (int32_t j = 0; j < b->segments->count; ++j)
      if (SEG2DBoxesMeet(segmentAt(a, i), segmentAt(b, j))) return 1;
  return 0;
}

// A generator of the test's own, so that the cases do not depend on the show's.
struct Draws {
  uint32_t state;
  // Gives a value from 0 to n - 1; n must not be 0. The unsigned state wraps by definition, and
  // the shift drops its low eight bits, which repeat after short periods in a generator of this
  // kind. What remains has 24 bits, just enough for the 0x1000000 asked for by the colours.
  int32_t below(uint32_t n) {
    state = state * 1664525u + 1013904223u;
    return static_cast<int32_t>((state >> 8) % n);
  }
  // Both bounds are included, hence the + 1: within(-20, 20) picks among 41 values.
  int32_t within(int32_t low, int32_t high) { return low + below(static_cast<uint32_t>(high - low + 1)); }
};

// An object of 1 to 80 random strokes (more than the contact test keeps boxes
// for, now and then) in a spread around (0, 0), in random colours.
OBJ2D* randomObject(Draws& d, int32_t spread) {
  OBJ2D* o = OBJ2DNew();
  // There is always at least one stroke, so callers may pick a random point or take segment 0
  // without checking.
  const int32_t strokes = d.within(1, 80);
  for (int32_t k = 0; k < strokes; ++k) {
    add(o, {d.within(-spread, spread), d.within(-spread, spread), d.within(-spread, spread), d.within(-spread, spread)},
        static_cast<uint32_t>(d.below(0x1000000)));
  }
  return o;
}

// Scales of any sign (0 included) and beyond 16 bits, angles of 0, whole turns and
// any other, and coordinates large enough to wrap in 32 bits; now and then a few
// coordinates just inside or just beyond 16 bits among small ones.
TEST(Obj2d, TransformAndDrawTransformedMatchThePlainOperationsOnRandomObjects) {
  // The case mix depends on the round number: every fifth round uses the spread of 40000, every
  // third the scale range up to 1 << 20, and even rounds step through the fixed angles. The
  // pattern repeats after 30 rounds, so 300 rounds meet each combination ten times.
  Draws d{7130};
  const int32_t angles[] = {0, 1024, -128, 256, 3000};
  const int32_t spreads[] = {20, 20, 20, 20, 40000};
  const int32_t scales[] = {3, 3, 1 << 20};
  const int32_t edges[] = {-32769, -32768, 32767, 32768};
  for (int round = 0; round < 300; ++round) {
    OBJ2D* fast = randomObject(d, spreads[round % 5]);
    // These rounds have a spread of 20, so a planted value is alone, or nearly so, beyond 16 bits.
    // A shortcut that judged the range from only some of the points would show up here.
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
    // Taken before any drawing, so both objects start from the same points and the drawings and
    // transforms below can be compared.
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
    // Each output has one extra element at its end, and 77 there must survive. From here on, edges
    // means the box output and hides the table of planted coordinates of the same name.
    std::vector<int32_t> sx(2 * n), sy(2 * n), strokeX(2 * n + 1, 77), strokeY(2 * n + 1, 77), edges(4 * n + 1, 77);
    // Rearranges the alternating points into all starts followed by all ends. With n = 4, the end
    // of stroke 1 moves from point 3 to index 5.
    for (int32_t k = 0; k < n; ++k) {
      sx[k] = x[2 * k], sy[k] = y[2 * k];
      sx[n + k] = x[2 * k + 1], sy[n + k] = y[2 * k + 1];
    }
    // The boxes come back as four runs of n values: lefts, tops, rights, bottoms. With n = 4,
    // stroke 1 has its edges at 1, 5, 9 and 13. The returned box encloses all n strokes.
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
    // An output written in groups of four could run past the last stroke; these are the first
    // elements behind each array's results.
    ASSERT_EQ((std::array{strokeX[2 * n], strokeY[2 * n], edges[4 * n]}), (std::array{77, 77, 77})) << "round " << round;
    ASSERT_EQ((std::array{all.left, all.top, all.right, all.bottom}),
              (std::array{expectedAll.left, expectedAll.top, expectedAll.right, expectedAll.bottom}))
        << "round " << round;
    OBJ2DFree(&fast);
    OBJ2DFree(&plain);
  }
}

// Pairs placed from far apart to overlapping, among them objects with a missing
// stroke end (which no box test can meet) and objects near the edge of the
// coordinate range.
TEST(Obj2d, CollideMatchesThePlainTestOnRandomPairs) {
  Draws d{2012};
  int32_t touching = 0;
  for (int round = 0; round < 2000; ++round) {
    OBJ2D* a = randomObject(d, 8);
    OBJ2D* b = randomObject(d, 8);
    // Positions up to 60 away against strokes within 8 give many pairs far apart; with 20 the
    // objects often overlap.
    const int32_t reach = round % 3 == 0 ? 60 : 20;
    for (OBJ2D* o : {a, b}) {
      *o->position = VEC2D{d.within(-reach, reach), d.within(-reach, reach), 0};
      // Makes the stored points final coordinates around the position, which is the form the
      // contact functions expect.
      OBJ2DTransform(o);
    }
    // The detached end stays in the point list, so it is freed only at the end.
    VEC2D* detached = nullptr;
    // Leaves the first stroke of b without an end and keeps the pointer for freeing later.
    if (round % 7 == 3) std::swap(detached, segmentAt(b, 0)->end);
    if (round % 11 == 5) {
      // Moved to the top of the range, where some coordinates wrap to the bottom.
      const auto move = [](int32_t& v) { v = static_cast<int32_t>(static_cast<uint32_t>(v) + (INT32_MAX - 10u)); };
      // A coordinate of 10 becomes INT32_MAX and 11 wraps to INT32_MIN, so boxes can span almost
      // the whole range. The position moves by the same amount, which keeps the radius of a
      // unchanged in wrapping arithmetic.
      for (int32_t i = 0; i < a->points->count; ++i) move(pointAt(a, i)->x);
      move(a->position->x);
    }
    const int32_t expected = plainCollide(a, b);
    touching += expected;
    ASSERT_EQ(OBJ2DCollide(a, b), expected) << "round " << round;
    ASSERT_EQ(OBJ2DCollide(b, a), plainCollide(b, a)) << "round " << round;
    OBJ2DFree(&a);
    OBJ2DFree(&b);
    // Its stroke no longer points to it, so freeing b does not release it.
    if (detached != nullptr) VEC2DFree(&detached);
  }
  // Without these limits the comparison could pass on pairs that nearly all give the same answer.
  EXPECT_GT(touching, 200);  // both answers occur often
  EXPECT_LT(touching, 1800);
}

// Long objects whose only meeting stroke is their last, on both sides of the
// number of strokes whose boxes the contact test keeps at hand.
TEST(Obj2d, CollideFindsTheLastStrokeOfLongObjects) {
  for (int32_t strokes : {63, 64, 65, 100}) {
    SCOPED_TRACE(strokes);
    OBJ2D* longOne = OBJ2DNew();
    // Adds one stroke fewer than the total, upright ones between y = 0 and y = 1. The last stroke,
    // at y = 9, is then the only one that reaches the probe, which spans y from 8 to 10.
    for (int32_t k = 0; k + 1 < strokes; ++k) add(longOne, {k, 0, k, 1});
    add(longOne, {0, 9, 1, 9});
    OBJ2D* probe = make({{0, 8, 0, 10}});
    // Lies between the two groups, at y from 5 to 6. All positions are (0, 0), so nearness holds
    // and only the boxes can give the 0.
    OBJ2D* miss = make({{0, 5, 0, 6}});
    EXPECT_EQ(OBJ2DCollide(probe, longOne), 1);
    EXPECT_EQ(OBJ2DCollide(longOne, probe), 1);
    EXPECT_EQ(OBJ2DCollide(miss, longOne), 0);
    for (OBJ2D* o : {longOne, probe, miss}) OBJ2DFree(&o);
  }
}

// An object of one stroke and an image, for the refused calls to leave alone.
struct ObjectState {
  OBJ2D* object = make({{1, 2, 3, 4}}, 5, 6);
  Canvas image;
  ~ObjectState() { OBJ2DFree(&object); }
  // Joins the raw bytes of the transform, colour, farthest index, segment count and points, so a
  // change to any of them makes two snapshots differ. The name and type pointers are not covered.
  std::pair<std::string, Pixels> snapshot() const {
    std::string held = misuse::bytesOf(*object->position) + misuse::bytesOf(*object->scale) +
                       misuse::bytesOf(object->angle) + misuse::bytesOf(object->color) +
                       misuse::bytesOf(object->farthest) + misuse::bytesOf(object->segments->count);
    for (int32_t i = 0; i < object->points->count; ++i) held += misuse::bytesOf(*pointAt(object, i));
    return {held, lit(image)};
  }
};

TEST(Obj2dMisuse, EveryRefusedCallReportsOnceAndChangesNothing) {
  using State = ObjectState;
  const misuse::Row<State> rows[] = {
      {"OBJ2DFree(null)", [](State&) { OBJ2DFree(nullptr); }},
      {"OBJ2DFree(&null)", [](State&) { OBJ2D* none = nullptr; OBJ2DFree(&none); }},
      {"OBJ2DFreeParsed(null)", [](State&) { OBJ2DFreeParsed(nullptr); }},
      {"OBJ2DFreeParsed(&null)", [](State&) { LIST* none = nullptr; OBJ2DFreeParsed(&none); }},
      {"OBJ2DAddSegment(object, null)", [](State& s) { OBJ2DAddSegment(s.object, nullptr); }},
      {"OBJ2DAddSegment(null, segment)", [](State&) {
         // A refused segment still belongs to the caller, who has to free it.
         SEG2D* segment = SEG2DNew();
         OBJ2DAddSegment(nullptr, segment);
         SEG2DFree(&segment);
       }},
      {"OBJ2DIsFarther(null, 0)", [](State&) { EXPECT_EQ(OBJ2DIsFarther(nullptr, 0), 0); }},
      {"OBJ2DIsFarther(object, -1)", [](State& s) { EXPECT_EQ(OBJ2DIsFarther(s.object, -1), 0); }},
      {"OBJ2DIsFarther(object, count)", [](State& s) { EXPECT_EQ(OBJ2DIsFarther(s.object, 2), 0); }},
      {"OBJ2DCopy(null, object)", [](State& s) { OBJ2DCopy(nullptr, s.object); }},
      {"OBJ2DCopy(object, null)", [](State& s) { OBJ2DCopy(s.object, nullptr); }},
      {"OBJ2DCopy(other point count)", [](State& s) {
         // Four points against the two of the state's object, so the counts differ while both
         // objects are valid.
         OBJ2D* two = make({{0, 0, 1, 1}, {2, 2, 3, 3}});
         OBJ2DCopy(two, s.object);
         OBJ2DFree(&two);
       }},
      {"OBJ2DClone(null)", [](State&) { EXPECT_EQ(OBJ2DClone(nullptr), nullptr); }},
      {"OBJ2DTransform(null)", [](State&) { OBJ2DTransform(nullptr); }},
      {"OBJ2DTransformXY(null, ...)", [](State&) {
         int32_t v = 0;
         OBJ2DTransformXY(nullptr, &v, &v, &v, &v, 1);
       }},
      {"OBJ2DTransformXY(object, no arrays)", [](State& s) { OBJ2DTransformXY(s.object, nullptr, nullptr, nullptr, nullptr, 0); }},
      {"OBJ2DTransformStrokes(null, ...)", [](State&) {
         int32_t v[4] = {};
         const BOX2D none = OBJ2DTransformStrokes(nullptr, v, v, v, v, 0, v);
         EXPECT_EQ((std::array{none.left, none.right}), (std::array{BOX2DEmpty.left, BOX2DEmpty.right}));
       }},
      {"OBJ2DTransformStrokes(object, no edges)", [](State& s) {
         // Four strokes need eight coordinates, so the array is large enough and the missing edges
         // are the only reason to refuse.
         int32_t v[8] = {};
         OBJ2DTransformStrokes(s.object, v, v, v, v, 4, nullptr);
       }},
      {"OBJ2DDraw(object, null)", [](State& s) { OBJ2DDraw(s.object, nullptr); }},
      {"OBJ2DDraw(null, image)", [](State& s) { OBJ2DDraw(nullptr, s.image); }},
      {"OBJ2DDrawTransformed(object, null)", [](State& s) { OBJ2DDrawTransformed(s.object, nullptr); }},
      {"OBJ2DDrawTransformed(null, image)", [](State& s) { OBJ2DDrawTransformed(nullptr, s.image); }},
      {"OBJ2DSetColor(null, red)", [](State&) { OBJ2DSetColor(nullptr, red); }},
      {"OBJ2DCollide(object, null)", [](State& s) { EXPECT_EQ(OBJ2DCollide(s.object, nullptr), 0); }},
      {"OBJ2DCollide(null, object)", [](State& s) { EXPECT_EQ(OBJ2DCollide(nullptr, s.object), 0); }},
      {"OBJ2DCollide(object, no points)", [](State& s) {
         OBJ2D* empty = OBJ2DNew();
         EXPECT_EQ(OBJ2DCollide(s.object, empty), 0);
         OBJ2DFree(&empty);
       }},
      {"OBJ2DNear(object, null)", [](State& s) { EXPECT_EQ(OBJ2DNear(s.object, nullptr), 0); }},
      {"OBJ2DNear(null, object)", [](State& s) { EXPECT_EQ(OBJ2DNear(nullptr, s.object), 0); }},
  };
  misuse::expectRefused("OBJ2D error\n", rows);
}

}  // namespace
