// Scene: bouncing objects. 128 library shapes drift, spin and wrap around the
// edges; every frame a transformed copy of each is tested against all others and
// touching copies light up in pale cyan for that frame.

#include <algorithm>
#include <array>

#include "vector/box2d.h"
#include "show/demo.h"
#include "foundation/list.h"
#include "vector/obj2d.h"
#include "foundation/random.h"
#include "show/scenes.h"
#include "vector/vec2d.h"

namespace {

constexpr int32_t slots = 256;   // room kept for the objects
constexpr int32_t objects = 128;  // objects in use
constexpr uint32_t highlight = 0xF0FFFF;

OBJ2D* object[slots];  // clones of library shapes, centred once; hold the transform
OBJ2D* drawn[slots];   // rebuilt from the object every frame, in image coordinates
VEC2D velocity[slots];
int32_t spin[slots];

// The box around every stroke of each drawn copy, made wherever the copy's points
// change (set-up and move) while they are still in the cache; the collision pass
// only reads them. A copy without a point keeps the empty box and touches nothing.
BOX2D boxes[slots];
// The copies by the left edge of their boxes, always an order of 0 to 127. Kept
// from frame to frame, when the copies have hardly moved, so that sorting it
// again costs little.
std::array<int32_t, objects> byLeft = [] {
  std::array<int32_t, objects> order{};
  for (int32_t i = 0; i < objects; ++i) order[i] = i;
  return order;
}();
bool lit[slots];  // highlighted in this collision pass

// A component of -2 to 2: magnitude first, then the sign.
int32_t randomSpeed() {
  const int32_t speed = velk::rand() % 3;
  return (velk::rand() & 1) ? -speed : speed;
}

// Moves a coordinate that passed 16 pixels beyond one edge to 16 beyond the other.
int32_t wrap(int32_t value, int32_t extent) {
  if (value < -16) return extent + 16;
  if (value > extent + 16) return -16;
  return value;
}

// The box of a copy from its points: the point list holds the ends of every
// stroke, and a point whose stroke lacks its other end only widens the box.
BOX2D boxOf(const OBJ2D* copy) {
  BOX2D box = BOX2DEmpty;
  const LIST* points = copy != nullptr ? copy->points : nullptr;
  for (int32_t k = 0; points != nullptr && k < points->count; ++k) {
    const auto* p = static_cast<const VEC2D*>(points->items[k]);
    if (p == nullptr) continue;
    BOX2DAddPoint(box, p->x, p->y);
  }
  return box;
}

// Sorts byLeft by the left edges of the boxes, by insertion: from one frame to
// the next only a few copies change places.
void sortByLeft() {
  for (int32_t a = 1; a < objects; ++a) {
    const int32_t i = byLeft[a];
    int32_t b = a;
    for (; b > 0 && boxes[byLeft[b - 1]].left > boxes[i].left; --b) byLeft[b] = byLeft[b - 1];
    byLeft[b] = i;
  }
}

// Highlights a copy once per pass; a second recolouring would change nothing.
void highlightCopy(int32_t i) {
  if (lit[i]) return;
  OBJ2DSetColor(drawn[i], highlight);
  lit[i] = true;
}

void release() {
  for (int32_t i = 0; i < slots; ++i) {
    if (object[i]) OBJ2DFree(&object[i]);
    if (drawn[i]) OBJ2DFree(&drawn[i]);
  }
}

}  // namespace

// Builds 128 fresh objects (releasing the previous set), with the draws in order:
// shape, position, velocity, spin, colour, size.
void SceneObjectsSetup() {
  release();
  for (int32_t i = 0; i < objects; ++i) {
    const int32_t k = velk::rand() % demo.shapes->count;
    OBJ2D* shape = OBJ2DClone(static_cast<const OBJ2D*>(LISTGet(demo.shapes, k)));
    object[i] = shape;
    boxes[i] = boxOf(nullptr);
    if (shape == nullptr) continue;
    // Shapes are drawn in a 0..15 grid; moving the points by (-7, -7) once makes
    // them turn about their middle.
    shape->scale->x = 1;
    shape->scale->y = 1;
    shape->angle = 0;
    shape->position->x = -7;
    shape->position->y = -7;
    OBJ2DTransform(shape);
    shape->position->x = velk::rand() % DemoWidth;
    shape->position->y = velk::rand() % DemoHeight;
    velocity[i].x = randomSpeed();
    velocity[i].y = randomSpeed();
    const int32_t turn = velk::rand() % 6 + 1;
    spin[i] = (velk::rand() & 1) ? -turn : turn;
    OBJ2DSetColor(shape, static_cast<uint32_t>(velk::rand() & 0x3F3F3F) + 0x808080u);
    drawn[i] = OBJ2DClone(shape);
    boxes[i] = boxOf(drawn[i]);
    const int32_t r = velk::rand() & 63;
    const int32_t size = r == 0 ? 3 : r <= 9 ? 2 : 1;
    shape->scale->x = size;
    shape->scale->y = size;
  }
}

// Moves, wraps and turns every object, then rebuilds its drawn copy.
void SceneObjectsMove() {
  for (int32_t i = 0; i < objects; ++i) {
    OBJ2D* shape = object[i];
    if (shape == nullptr || drawn[i] == nullptr) continue;
    VEC2DAdd(&velocity[i], shape->position);
    shape->position->x = wrap(shape->position->x, DemoWidth);
    shape->position->y = wrap(shape->position->y, DemoHeight);
    shape->angle += spin[i];
    OBJ2DCopy(shape, drawn[i]);
    OBJ2DTransform(drawn[i]);
    boxes[i] = boxOf(drawn[i]);
  }
}

// Lights up both copies of every touching pair; the next frame's copy restores
// the object's own colour, so the highlight lasts exactly as long as the contact.
// Contact needs two strokes whose boxes meet, and those lie inside the copies'
// boxes, so a pair whose boxes miss cannot touch and is passed over without the
// full test; recolouring moves no point, so the boxes hold for the whole pass.
void SceneObjectsCollide() {
  for (int32_t i = 0; i < objects; ++i) lit[i] = false;
  sortByLeft();
  // Sweep from left to right: the boxes whose left edge lies within a box's
  // columns are the only ones that can share a column with it.
  for (int32_t a = 0; a < objects; ++a) {
    const BOX2D& box = boxes[byLeft[a]];
    for (int32_t b = a + 1; b < objects && boxes[byLeft[b]].left <= box.right; ++b) {
      if (!BOX2DMeet(box, boxes[byLeft[b]])) continue;
      const int32_t i = std::min(byLeft[a], byLeft[b]);
      const int32_t j = std::max(byLeft[a], byLeft[b]);
      if (drawn[i] == nullptr || drawn[j] == nullptr) continue;
      if (!OBJ2DCollide(drawn[i], drawn[j])) continue;
      highlightCopy(i);
      highlightCopy(j);
    }
  }
}

// Draws every copy as stored.
void SceneObjectsDraw() {
  for (int32_t i = 0; i < objects; ++i)
    if (drawn[i]) OBJ2DDraw(drawn[i], demo.frame);
}

const OBJ2D* SceneObjectsCopy(int32_t index) {
  if (index < 0 || index >= objects) return nullptr;
  return drawn[index];
}
