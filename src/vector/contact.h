// CONTACT: a set of copies of wire objects kept flat for the contact test the
// objects scene runs every frame. Each copy keeps its strokes as arrays of
// coordinates taken four at a time (the object's own, and the same moved by its
// transform), the box of each stroke and of the whole copy, and its reach for the
// radius pre-test, so that moving, testing and drawing follow no pointers.
// CONTACTFind gives for every copy the answer of OBJ2DCollide against the others,
// testing only the pairs whose boxes meet. The set is large: keep it in static
// storage.
#pragma once

#include <cstdint>

#include "vector/box2d.h"
#include "vector/obj2d.h"
#include "vector/vec2d.h"

constexpr int32_t CONTACTCopies = 128;     // copies in a set
constexpr int32_t CONTACTMaxStrokes = 64;  // more than any built-in shape has, a multiple of 4

// Stroke ends: the starts at 0..padded-1, the ends at padded..2 padded-1.
struct CONTACTENDS {
  int32_t x[2 * CONTACTMaxStrokes];
  int32_t y[2 * CONTACTMaxStrokes];
};

// One copy. Past the last stroke, up to a multiple of four, stroke 0 is repeated,
// which changes no box and no answer.
struct CONTACTCOPY {
  int32_t strokes;  // 0 for an empty copy, which touches nothing
  int32_t padded;   // strokes rounded up to a multiple of four
  int32_t far;      // the place of the farthest point in local and world, or -1 for none
  CONTACTENDS local;
  CONTACTENDS world;
  int32_t edges[4 * CONTACTMaxStrokes];  // each stroke's box: the lefts, then as many tops, rights, bottoms
};

// What the radius pre-test reads of a copy: the position and the squared distance
// from it to the farthest point.
struct CONTACTREACH {
  int32_t x;
  int32_t y;
  uint32_t radius2;
};

struct CONTACT {
  CONTACTCOPY copies[CONTACTCopies];
  // The box around every stroke of each copy (BOX2DEmpty for an empty one), made
  // wherever a copy's points change while they are still in the cache.
  BOX2D boxes[CONTACTCopies];
  CONTACTREACH reach[CONTACTCopies];
  // The copies by the left edges of their boxes. Kept from one search to the
  // next, when the copies have hardly moved, so that sorting it again costs
  // little; three more places are read but never used.
  int32_t byLeft[CONTACTCopies + 3];
  // The boxes in the order of byLeft, edge by edge (the lefts, then the tops, the
  // rights and the bottoms), for the sweep to read four at a time.
  int32_t sorted[4 * (CONTACTCopies + 3)];
  // The pairs of copies whose boxes meet, listed by the sweep: one for every pair
  // at most, and three written past the last.
  uint16_t candidates[CONTACTCopies * (CONTACTCopies - 1) / 2 + 3];
};

// Empties every copy of the set and puts the copies back in their own order.
void CONTACTClear(CONTACT* set);
// Takes the object's points as they stand as copy i, about the object's position;
// false, and copy i empty, when its points are not exactly the ends of its
// strokes or it has more than CONTACTMaxStrokes strokes.
bool CONTACTTake(CONTACT* set, int32_t i, const OBJ2D* object);
// Makes copy i's reach about the position from its farthest point as it stands.
inline void CONTACTMeasureReach(CONTACT* set, int32_t i, const VEC2D& position) {
  const CONTACTCOPY& f = set->copies[i];
  CONTACTREACH& r = set->reach[i];
  r.x = position.x;
  r.y = position.y;
  if (f.far >= 0) r.radius2 = static_cast<uint32_t>(VEC2DDistance2(f.world.x[f.far], f.world.y[f.far], r.x, r.y));
}
// Moves copy i's taken points by the object's scale, angle and position, as
// OBJ2DTransform would move the object's own, with their boxes and the reach.
// Inline, as a scene moves every copy every frame.
inline void CONTACTMove(CONTACT* set, int32_t i, const OBJ2D* object) {
  CONTACTCOPY& f = set->copies[i];
  set->boxes[i] = OBJ2DTransformStrokes(object, f.local.x, f.local.y, f.world.x, f.world.y, f.padded, f.edges);
  CONTACTMeasureReach(set, i, *object->position);
}
// True when copies i and j touch: OBJ2DCollide of the two.
bool CONTACTTouch(const CONTACT* set, int32_t i, int32_t j);
// Sets touching[i] for each of the CONTACTCopies copies to whether it touches
// any other.
void CONTACTFind(CONTACT* set, bool* touching);
// Point k of copy i, in the order of its object's point list (start, end, start, ...).
VEC2D CONTACTPoint(const CONTACT* set, int32_t i, int32_t k);
