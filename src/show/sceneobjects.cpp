// Scene: bouncing objects. 128 library shapes drift, spin and wrap around the
// edges; every frame a transformed copy of each is tested against all others and
// touching copies light up in pale cyan for that frame. The copies are kept flat
// by the contact set of vector/contact.h, which also finds the touching ones.

#include <cstdint>

#include "foundation/list.h"
#include "foundation/random.h"
#include "foundation/wrap.h"
#include "imaging/img.h"
#include "show/demo.h"
#include "show/scenes.h"
#include "vector/box2d.h"
#include "vector/contact.h"
#include "vector/obj2d.h"
#include "vector/vec2d.h"

namespace {

constexpr int32_t slots = 256;              // room kept for the objects
constexpr int32_t objects = CONTACTCopies;  // objects in use, 128
constexpr uint32_t highlight = 0xF0FFFF;

OBJ2D* object[slots];  // clones of library shapes, centred once; hold the transform
OBJ2D* drawn[slots];   // the copies in image coordinates, brought up to date when asked for
VEC2D velocity[slots];
int32_t spin[slots];
// Each copy's strokes, flat: the centred shape's and this frame's in image
// coordinates, with their boxes. A shape whose points are not exactly its strokes'
// ends, or that has more strokes than kept, gets no drawn copy.
CONTACT contacts;
bool stale[slots];  // drawn[i] lags behind its flat form
bool moved;         // the copies were moved since the set-up, so they hold the transform
bool lit[slots];    // highlighted in this collision pass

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

void release() {
  for (int32_t i = 0; i < slots; ++i) {
    if (object[i]) OBJ2DFree(&object[i]);
    if (drawn[i]) OBJ2DFree(&drawn[i]);
  }
}

}  // namespace

// Builds 128 fresh objects (releasing the previous set), with the draws in order:
// shape, position, velocity, spin, colour, size.
[[gnu::cold]] void SceneObjectsSetup() {
  release();
  moved = false;
  CONTACTClear(&contacts);
  for (int32_t i = 0; i < objects; ++i) {
    const int32_t k = velk::rand() % demo.shapes->count;
    OBJ2D* shape = OBJ2DClone(static_cast<const OBJ2D*>(LISTGet(demo.shapes, k)));
    object[i] = shape;
    lit[i] = false;
    stale[i] = false;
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
    if (drawn[i] != nullptr && !CONTACTTake(&contacts, i, drawn[i])) OBJ2DFree(&drawn[i]);
    const int32_t r = velk::rand() & 63;
    const int32_t size = r == 0 ? 3 : r <= 9 ? 2 : 1;
    shape->scale->x = size;
    shape->scale->y = size;
  }
}

// Moves, wraps and turns every object, then transforms its copy's points.
void SceneObjectsMove() {
  moved = true;
  for (int32_t i = 0; i < objects; ++i) {
    OBJ2D* shape = object[i];
    if (shape == nullptr || drawn[i] == nullptr) continue;
    VEC2D& position = *shape->position;
    position.x = wrap(WRAPAdd(position.x, velocity[i].x), DemoWidth);
    position.y = wrap(WRAPAdd(position.y, velocity[i].y), DemoHeight);
    shape->angle += spin[i];
    CONTACTMove(&contacts, i, shape);
    lit[i] = false;
    stale[i] = true;
  }
}

// Lights up both copies of every touching pair for this frame; the next move
// takes the light off again, so the highlight lasts exactly as long as the contact.
// Lighting moves no point, so the boxes hold for the whole pass.
void SceneObjectsCollide() {
  CONTACTFind(&contacts, lit);
  for (int32_t i = 0; i < objects; ++i) stale[i] = true;
}

// Draws every copy in the highlight or the object's colour, its strokes in one
// batch: they share the colour, so the order among them does not show. A
// copy whose box lies wholly beyond one edge of the frame is passed over: each of
// its strokes has both ends beyond that edge, and IMGLine would reject them all.
void SceneObjectsDraw() {
  const BOX2D frame{0, 0, demo.frame->width - 1, demo.frame->height - 1};
  for (int32_t i = 0; i < objects; ++i) {
    if (drawn[i] == nullptr || !BOX2DMeet(contacts.boxes[i], frame)) continue;
    const uint32_t color = lit[i] ? highlight : object[i]->color;
    const CONTACTCOPY& copy = contacts.copies[i];
    const CONTACTENDS& w = copy.world;
    IMGLines(demo.frame, w.x, w.y, w.x + copy.padded, w.y + copy.padded, copy.strokes, color);
  }
}

// The copy as the flat form has it: the object's transform once it moved, the
// image points and the colour of this pass.
const OBJ2D* SceneObjectsCopy(int32_t index) {
  if (index < 0 || index >= objects) return nullptr;
  OBJ2D* copy = drawn[index];
  if (copy == nullptr || !stale[index]) return copy;
  if (moved) OBJ2DCopy(object[index], copy);
  for (int32_t k = 0; k < 2 * contacts.copies[index].strokes; ++k) {
    auto* p = static_cast<VEC2D*>(copy->points->items[k]);
    const VEC2D world = CONTACTPoint(&contacts, index, k);
    p->x = world.x;
    p->y = world.y;
  }
  OBJ2DSetColor(copy, lit[index] ? highlight : object[index]->color);
  stale[index] = false;
  return copy;
}
