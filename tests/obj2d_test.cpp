// Wire objects: the farthest point, copies and clones, the two ways of drawing,
// recolouring and the refused calls (the transforms are transform_test.cpp's, the
// contact tests collide_test.cpp's).

#include "vector/obj2d.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstdint>
#include <initializer_list>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "fixtures.h"
#include "foundation/list.h"
#include "imaging/img.h"
#include "misuse.h"
#include "objects.h"
#include "vector/box2d.h"
#include "vector/seg2d.h"
#include "vector/vec2d.h"

namespace {

using fixtures::Pixels;
using fixtures::lit;
using namespace objects;

// Scale (1, 1), angle 0 and position (0, 0) make a transform leave points where they are, so a new
// object can be drawn before any of them is set. OBJ2DFree also clears the caller's pointer.
TEST(Obj2d, NewIsEmptyAndNeutral) {
  OBJ2D* o = OBJ2DNew();
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->name, nullptr);
  EXPECT_EQ(o->type, nullptr);
  EXPECT_EQ(at(o->position), (std::pair{0, 0}));
  EXPECT_EQ(at(o->scale), (std::pair{1, 1}));
  EXPECT_EQ(o->angle, 0);
  EXPECT_EQ(o->color, 0u);
  // farthest is an index into points, and -1 means that no end has been chosen yet.
  EXPECT_EQ(o->farthest, -1);
  EXPECT_EQ(o->points->count, 0);
  EXPECT_EQ(o->segments->count, 0);
  OBJ2DFree(&o);
  EXPECT_EQ(o, nullptr);
}

// The points list holds the same vectors as the segments, not copies: the comparisons are between
// pointers. Segment k supplies entries 2k (start) and 2k + 1 (end), so a change made through one
// list shows in the other.
TEST(Obj2d, PointsAreTheSegmentEnds) {
  OBJ2D* o = make({{0, 0, 3, 4}, {5, 6, 7, 8}});
  ASSERT_EQ(o->points->count, 4);
  for (int32_t k = 0; k < 2; ++k) {
    EXPECT_EQ(pointAt(o, 2 * k), segmentAt(o, k)->start);
    EXPECT_EQ(pointAt(o, 2 * k + 1), segmentAt(o, k)->end);
  }
  OBJ2DFree(&o);
}

// Only ends are candidates, and an equal length does not replace the farthest.
TEST(Obj2d, FarthestIsTheStrictlyFarthestEnd) {
  OBJ2D* o = OBJ2DNew();
  // Lengths compare as squares here: (3, 4) gives 25 and sits at index 1, the end of the first
  // segment.
  add(o, {0, 0, 3, 4});
  EXPECT_EQ(o->farthest, 1);
  // The start (9, 9) at index 2 has 162, far beyond 25, yet adding a segment weighs its end alone,
  // and (1, 1) gives just 2.
  add(o, {9, 9, 1, 1});
  EXPECT_EQ(o->farthest, 1);
  // (-4, 3) also gives 25, a tie with index 1, so the earlier end stays.
  add(o, {0, 0, -4, 3});
  EXPECT_EQ(o->farthest, 1);
  // (6, 0) gives 36 and takes over; as the end of the fourth segment it has index 2 * 3 + 1 = 7.
  add(o, {0, 0, 6, 0});
  EXPECT_EQ(o->farthest, 7);

  // Unlike adding a segment, OBJ2DIsFarther accepts a start as well: 162 against the 36 of index
  // 7. Index 5 has 25 and loses.
  EXPECT_EQ(OBJ2DIsFarther(o, 2), 1);  // the start (9, 9)
  EXPECT_EQ(OBJ2DIsFarther(o, 5), 0);
  EXPECT_EQ(OBJ2DIsFarther(o, 8), 0);  // outside the list
  EXPECT_EQ(OBJ2DIsFarther(o, -1), 0);
  // With no farthest point, a valid index counts as farther even when its point is (0, 0), of
  // length zero.
  o->farthest = -1;
  EXPECT_EQ(OBJ2DIsFarther(o, 0), 1);
  OBJ2DFree(&o);
}

// Later segments are painted first, so the first one added ends up on top. Red therefore covers x
// 0 to 4 although two green strokes overlap it, and green shows from x 5 on.
TEST(Obj2d, DrawPaintsTheFirstSegmentLast) {
  OBJ2D* o = OBJ2DNew();
  add(o, {0, 0, 4, 0}, red);
  add(o, {0, 0, 4, 0}, green);
  add(o, {2, 0, 9, 0}, green);
  Canvas image;
  OBJ2DDraw(o, image);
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
  Canvas twice;
  OBJ2DDrawTransformed(o, once);
  // The second pass over the same canvas would light further pixels if the first had left its
  // scale, angle or position in the stored points.
  OBJ2DDrawTransformed(o, twice);
  OBJ2DDrawTransformed(o, twice);
  EXPECT_EQ(lit(once), lit(twice));
  EXPECT_EQ(at(pointAt(o, 0)), (std::pair{0, 0}));
  EXPECT_EQ(at(pointAt(o, 1)), (std::pair{4, 0}));
  EXPECT_EQ(at(pointAt(o, 5)), (std::pair{7, 5}));

  // The clone is transformed in place and then drawn without a transform, which gives an
  // independent route to the same picture.
  OBJ2D* copy = OBJ2DClone(o);
  OBJ2DTransform(copy);
  Canvas stored;
  OBJ2DDraw(copy, stored);
  // Two blank canvases would also compare equal, so the picture has to contain something for the
  // match to mean anything.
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
  // x runs from 0 * 2 + 10 = 10 to 4 * 2 + 10 = 18 with both ends drawn, nine pixels on row 20.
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
  // By the rule for ends the farthest would be index 3, the point (7, 8). Forcing 2 shows that
  // copying and cloning carry the field over instead of working it out again.
  source->farthest = 2;

  // The target needs the same number of points as the source, here four, or OBJ2DCopy refuses.
  OBJ2D* copy = make({{0, 0, 0, 0}, {0, 0, 0, 0}});
  OBJ2DCopy(source, copy);
  // The name is shared: this compares addresses, not characters. Points and position, by contrast,
  // keep storage of their own in the copy.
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
  // The clone's points must be the ends of its own segments, or transforming the clone would miss
  // what gets drawn.
  EXPECT_EQ(pointAt(clone, 2), segmentAt(clone, 1)->start);
  EXPECT_EQ(clone->farthest, 2);
  source->name = nullptr;  // the texts belong to the parser's objects
  // Clone and copy still point at the local name array when they are freed, so the test relies on
  // OBJ2DFree leaving that text alone.
  OBJ2DFree(&clone);
  OBJ2DFree(&copy);
  OBJ2DFree(&source);
}

// Ten points against twelve: the copy is refused as a whole, so neither the points that would fit
// nor the angle is taken over.
TEST(Obj2d, CopyBetweenDifferentPointCountsChangesNothing) {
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
  // Two strokes of five pixels each, x 0 to 4 on rows 0 and 2.
  EXPECT_EQ(pixels.size(), 10u);
  for (const auto& [x, y] : pixels) EXPECT_EQ(IMGGetPixel(image, x, y), green);
  OBJ2DFree(&o);
}

// An object of one stroke and an image, for the refused calls to leave alone.
struct ObjectState {
  OBJ2D* object = make({{1, 2, 3, 4}}, 5, 6);
  Canvas image;
  ~ObjectState() { OBJ2DFree(&object); }
  // Position, scale and points are held by pointer, so the snapshot takes the values behind them;
  // the object's own bytes would show only the addresses. The lit pixels reveal a call that
  // painted before refusing.
  std::pair<std::string, Pixels> snapshot() const {
    std::string held = misuse::bytesOf(*object->position) + misuse::bytesOf(*object->scale) +
                       misuse::bytesOf(object->angle) + misuse::bytesOf(object->color) +
                       misuse::bytesOf(object->farthest) + misuse::bytesOf(object->segments->count);
    for (int32_t i = 0; i < object->points->count; ++i) held += misuse::bytesOf(*pointAt(object, i));
    return {held, lit(image)};
  }
};

// Each row starts from a fresh ObjectState, and its whole output must be the one report line.
// Helper objects made and freed inside a row must therefore print nothing, and rows with a return
// value check it for the refusal result.
TEST(Obj2dMisuse, EveryRefusedCallReportsOnceAndChangesNothing) {
  using State = ObjectState;
  const misuse::Row<State> rows[] = {
      {"OBJ2DFree(null)", [](State&) { OBJ2DFree(nullptr); }},
      {"OBJ2DFree(&null)", [](State&) { OBJ2D* none = nullptr; OBJ2DFree(&none); }},
      {"OBJ2DFreeParsed(null)", [](State&) { OBJ2DFreeParsed(nullptr); }},
      {"OBJ2DFreeParsed(&null)", [](State&) { LIST* none = nullptr; OBJ2DFreeParsed(&none); }},
      {"OBJ2DAddSegment(object, null)", [](State& s) { OBJ2DAddSegment(s.object, nullptr); }},
      {"OBJ2DAddSegment(null, segment)", [](State&) {
         SEG2D* segment = SEG2DNew();
         OBJ2DAddSegment(nullptr, segment);
         // A refused add does not take the segment over, so it is still the caller's to free.
         SEG2DFree(&segment);
       }},
      {"OBJ2DIsFarther(null, 0)", [](State&) { EXPECT_EQ(OBJ2DIsFarther(nullptr, 0), 0); }},
      {"OBJ2DIsFarther(object, -1)", [](State& s) { EXPECT_EQ(OBJ2DIsFarther(s.object, -1), 0); }},
      {"OBJ2DIsFarther(object, count)", [](State& s) { EXPECT_EQ(OBJ2DIsFarther(s.object, 2), 0); }},
      {"OBJ2DCopy(null, object)", [](State& s) { OBJ2DCopy(nullptr, s.object); }},
      {"OBJ2DCopy(object, null)", [](State& s) { OBJ2DCopy(s.object, nullptr); }},
      {"OBJ2DCopy(other point count)", [](State& s) {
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
         // A refused call returns the empty box, so the caller gets bounds that enclose nothing.
         EXPECT_EQ((std::array{none.left, none.right}), (std::array{BOX2DEmpty.left, BOX2DEmpty.right}));
       }},
      {"OBJ2DTransformStrokes(object, no edges)", [](State& s) {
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
         // An object without points still has farthest at -1, so there is nothing to test against;
         // the call reports and answers 0, no contact.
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
