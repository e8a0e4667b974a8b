// Contact sets: every answer of the flat copies' test against OBJ2DCollide of the
// objects themselves, as taken and as moved frame after frame (the sweep keeps its
// order between searches), near the ends of the coordinate range too, and the
// objects a set refuses to keep.

#include "vector/contact.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "fixtures.h"
#include "foundation/list.h"
#include "foundation/wrap.h"
#include "objects.h"
#include "vector/box2d.h"
#include "vector/obj2d.h"
#include "vector/seg2d.h"
#include "vector/vec2d.h"

namespace {

using namespace objects;

// Objects that free themselves.
struct Objects {
  std::vector<OBJ2D*> items;
  ~Objects() {
    for (OBJ2D*& o : items)
      if (o != nullptr) OBJ2DFree(&o);
  }
};

// Checks every answer of the set against OBJ2DCollide of the objects the copies
// stand for (null for a copy the set refused, which touches nothing): each pair,
// each copy's touching from CONTACTFind and each copy's points. Returns the number
// of touching pairs.
int32_t expectCollideAnswers(CONTACT* set, const std::vector<OBJ2D*>& world) {
  int32_t pairs = 0;
  std::vector<bool> expected(CONTACTCopies, false);
  for (int32_t i = 0; i < CONTACTCopies; ++i) {
    for (int32_t j = i + 1; j < CONTACTCopies; ++j) {
      const bool collide = world[i] != nullptr && world[j] != nullptr && OBJ2DCollide(world[i], world[j]) == 1;
      EXPECT_EQ(CONTACTTouch(set, i, j), collide) << "copies " << i << " and " << j;
      EXPECT_EQ(CONTACTTouch(set, j, i), collide) << "copies " << j << " and " << i;
      if (!collide) continue;
      pairs += 1;
      expected[i] = expected[j] = true;
    }
  }
  bool touching[CONTACTCopies];
  CONTACTFind(set, touching);
  for (int32_t i = 0; i < CONTACTCopies; ++i) {
    EXPECT_EQ(touching[i], expected[i]) << "copy " << i;
    if (world[i] == nullptr) continue;
    for (int32_t k = 0; k < world[i]->points->count; ++k) {
      const VEC2D p = CONTACTPoint(set, i, k);
      EXPECT_EQ(std::make_pair(p.x, p.y), at(pointAt(world[i], k))) << "copy " << i << ", point " << k;
    }
  }
  return pairs;
}

// Clones of the objects moved as OBJ2DTransform moves them; null where the set
// refused the copy.
std::vector<OBJ2D*> transformed(const std::vector<OBJ2D*>& objects, const std::vector<bool>& taken, Objects& owner) {
  std::vector<OBJ2D*> world(objects.size(), nullptr);
  for (size_t i = 0; i < objects.size(); ++i) {
    if (!taken[i]) continue;
    world[i] = OBJ2DClone(objects[i]);
    OBJ2DTransform(world[i]);
    owner.items.push_back(world[i]);
  }
  return world;
}

// 128 random objects of 1 to 80 strokes (those over 64 refused) about positions
// spread from crowded to sparse, some near the top of the coordinate range, where
// their points wrap; each set is taken, then moved and turned over three frames.
TEST(Contact, FindGivesTheAnswersOfCollideFrameAfterFrame) {
  const struct { uint32_t seed; int32_t spread; int32_t base; } rounds[] = {
      {7130, 60, 0}, {7131, 256, 0}, {7132, 900, -300}, {7133, 200, INT32_MAX - 100}};
  auto set = std::make_unique<CONTACT>();
  for (const auto& round : rounds) {
    SCOPED_TRACE(testing::Message() << "seed " << round.seed);
    Draws d{round.seed};
    Objects owner;
    std::vector<OBJ2D*> objects(CONTACTCopies);
    std::vector<bool> taken(CONTACTCopies);
    CONTACTClear(set.get());
    for (int32_t i = 0; i < CONTACTCopies; ++i) {
      objects[i] = randomObject(d, 8);
      owner.items.push_back(objects[i]);
      *objects[i]->position = VEC2D{WRAPAdd(round.base, d.below(static_cast<uint32_t>(round.spread))), d.below(static_cast<uint32_t>(round.spread)), 0};
      taken[i] = CONTACTTake(set.get(), i, objects[i]);
      EXPECT_EQ(taken[i], objects[i]->segments->count <= CONTACTMaxStrokes) << "copy " << i;
    }
    // As taken: the objects' own points about their positions.
    std::vector<OBJ2D*> asTaken(CONTACTCopies, nullptr);
    for (int32_t i = 0; i < CONTACTCopies; ++i) asTaken[i] = taken[i] ? objects[i] : nullptr;
    int32_t pairs = expectCollideAnswers(set.get(), asTaken);
    for (int frame = 0; frame < 3; ++frame) {
      SCOPED_TRACE(testing::Message() << "frame " << frame);
      for (int32_t i = 0; i < CONTACTCopies; ++i) {
        OBJ2D* o = objects[i];
        o->position->x = WRAPAdd(o->position->x, d.within(-6, 6));
        o->position->y += d.within(-6, 6);
        o->angle += d.within(-40, 40);
        const int32_t scale = d.within(1, 3);
        *o->scale = VEC2D{scale, scale, 0};
        if (taken[i]) CONTACTMove(set.get(), i, o);
      }
      pairs += expectCollideAnswers(set.get(), transformed(objects, taken, owner));
    }
    EXPECT_GT(pairs, 40);  // touching pairs occur in every round, among thousands that do not
  }
}

// A set keeps only objects whose points are exactly their strokes' ends, up to 64
// strokes; a refused copy is empty and touches nothing, even lying on another.
TEST(Contact, TakeRefusesWhatItCannotKeepFlat) {
  auto set = std::make_unique<CONTACT>();
  struct Case {
    const char* what;
    void (*spoil)(OBJ2D*);
    bool kept;
  };
  const Case cases[] = {
      {"whole", [](OBJ2D*) {}, true},
      {"64 strokes", [](OBJ2D* o) { while (o->segments->count < 64) add(o, {0, 0, 3, 3}); }, true},
      {"65 strokes", [](OBJ2D* o) { while (o->segments->count < 65) add(o, {0, 0, 3, 3}); }, false},
      {"a point that is no stroke's end", [](OBJ2D* o) { std::swap(o->points->items[0], o->points->items[1]); }, false},
      {"an extra point", [](OBJ2D* o) { LISTAdd(o->points, segmentAt(o, 0)->start); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CONTACTClear(set.get());
    OBJ2D* probe = make({{0, 0, 4, 4}, {4, 0, 0, 4}}, 10, 10);
    OBJ2D* other = make({{0, 2, 4, 2}}, 10, 10);
    c.spoil(probe);
    EXPECT_EQ(CONTACTTake(set.get(), 0, probe), c.kept);
    ASSERT_TRUE(CONTACTTake(set.get(), 1, other));
    EXPECT_EQ(CONTACTTouch(set.get(), 0, 1), c.kept);
    bool touching[CONTACTCopies];
    CONTACTFind(set.get(), touching);
    EXPECT_EQ(touching[0], c.kept);
    EXPECT_EQ(touching[1], c.kept);
    if (!c.kept) {
      EXPECT_EQ(set->copies[0].strokes, 0);
      EXPECT_EQ(set->boxes[0].left, BOX2DEmpty.left);
    }
    OBJ2DFree(&probe);
    OBJ2DFree(&other);
  }
}

// Copies in a row, each alone, but for one pair laid on the same place: the
// search must find exactly that pair wherever its two copies stand among the
// others by their boxes' left edges, the last and the first among them.
TEST(Contact, FindListsEachPairWhereverItStandsInTheSweep) {
  auto set = std::make_unique<CONTACT>();
  for (int32_t t = 0; t < CONTACTCopies; ++t) {
    const int32_t partner = (t * 37 + 11) % CONTACTCopies == t ? (t + 1) % CONTACTCopies : (t * 37 + 11) % CONTACTCopies;
    SCOPED_TRACE(testing::Message() << "copies " << t << " and " << partner);
    CONTACTClear(set.get());
    Objects owner;
    for (int32_t i = 0; i < CONTACTCopies; ++i) {
      // Copy i stands at column 40 (127 - i), so that the order by left edges
      // reverses the copies' own; the partner stands on copy t.
      const int32_t x = 40 * (CONTACTCopies - 1 - (i == partner ? t : i));
      owner.items.push_back(make({{x, 0, x + 3, 0}}, x, 0));
      ASSERT_TRUE(CONTACTTake(set.get(), i, owner.items.back()));
    }
    bool touching[CONTACTCopies];
    CONTACTFind(set.get(), touching);
    for (int32_t i = 0; i < CONTACTCopies; ++i) EXPECT_EQ(touching[i], i == t || i == partner) << "copy " << i;
  }
}

}  // namespace
