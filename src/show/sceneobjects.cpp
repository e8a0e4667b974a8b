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
#include "imaging/img.h"
#include "vector/seg2d.h"
#include "vector/vec2d.h"
#include "foundation/wrap.h"

// SSE2 where the compiler targets it (the browser's through WebAssembly SIMD).
#if defined(__SSE2__) && !defined(VELK_NO_SSE2)
#define OBJECTS_SSE2 1
#include <emmintrin.h>
#endif

namespace {

constexpr int32_t slots = 256;   // room kept for the objects
constexpr int32_t objects = 128;  // objects in use
constexpr uint32_t highlight = 0xF0FFFF;

OBJ2D* object[slots];  // clones of library shapes, centred once; hold the transform
OBJ2D* drawn[slots];   // the copies in image coordinates, brought up to date when asked for
VEC2D velocity[slots];
int32_t spin[slots];

// Each copy's strokes kept flat, so that moving, testing and drawing follow no
// pointers, in arrays of coordinates taken four at a time: the centred shape's
// stroke ends, this frame's in image coordinates, and the edges of each stroke's
// box. Past the last stroke, up to a multiple of four, stroke 0 is
// repeated, which changes no box. A shape whose points are not exactly its
// strokes' ends, or that has more strokes than kept, gets no drawn copy.
constexpr int32_t maxStrokes = 64;  // more than any built-in shape has, a multiple of 4
// The starts at 0..padded-1, the ends at padded..2 padded-1.
struct Ends {
  int32_t x[2 * maxStrokes];
  int32_t y[2 * maxStrokes];
};
struct Flat {
  int32_t strokes;
  int32_t padded;  // strokes rounded up to a multiple of four
  Ends local;
  Ends world;
  int32_t left[maxStrokes];
  int32_t top[maxStrokes];
  int32_t right[maxStrokes];
  int32_t bottom[maxStrokes];
};
Flat flat[objects];
bool stale[slots];  // drawn[i] lags behind its flat form
bool moved;         // the copies were moved since the set-up, so they hold the transform

// The box around every stroke of each copy, made wherever the copy's points
// change (set-up and move) while they are still in the cache; the collision pass
// only reads them. A copy without a stroke keeps the empty box and touches nothing.
BOX2D boxes[slots];
// The copies by the left edge of their boxes, always an order of 0 to 127. Kept
// from frame to frame, when the copies have hardly moved, so that sorting it
// again costs little.
std::array<int32_t, objects> byLeft = [] {
  std::array<int32_t, objects> order{};
  for (int32_t i = 0; i < objects; ++i) order[i] = i;
  return order;
}();
// The boxes in the order of byLeft, edge by edge, for the sweep to read four at a
// time; the three past the last are read but never used.
struct Sorted {
  int32_t left[objects + 3];
  int32_t top[objects + 3];
  int32_t right[objects + 3];
  int32_t bottom[objects + 3];
};
Sorted sorted;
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

// Makes the box of every stroke of copy i from its image points, and the box
// around them all.
void boxStrokes(int32_t i) {
  Flat& f = flat[i];
  const Ends& w = f.world;
  const int32_t p = f.padded;
  boxes[i] = BOX2DStrokes(w.x, w.y, w.x + p, w.y + p, p, f.left, f.top, f.right, f.bottom);
}

// Takes the clone's points into its flat form; false when its points are not
// exactly the ends of its strokes or there are too many strokes.
bool flatten(int32_t i, const OBJ2D* copy) {
  const LIST* segments = copy->segments;
  const int32_t n = segments->count;
  if (n > maxStrokes || copy->points->count != 2 * n) return false;
  Flat& f = flat[i];
  f.padded = (n + 3) & ~3;
  for (int32_t k = 0; k < f.padded; ++k) {
    const int32_t from = k < n ? k : 0;
    const auto* s = static_cast<const SEG2D*>(segments->items[from]);
    if (s == nullptr || s->start == nullptr || s->end == nullptr) return false;
    if (copy->points->items[2 * from] != s->start || copy->points->items[2 * from + 1] != s->end) return false;
    f.local.x[k] = s->start->x;
    f.local.y[k] = s->start->y;
    f.local.x[f.padded + k] = s->end->x;
    f.local.y[f.padded + k] = s->end->y;
  }
  f.strokes = n;
  f.world = f.local;
  boxStrokes(i);
  return true;
}

// Point k of copy i in the order of the copy's point list (start, end, start, ...).
VEC2D worldPoint(int32_t i, int32_t k) {
  const Flat& f = flat[i];
  const int32_t at = (k & 1) * f.padded + (k >> 1);
  return VEC2D{f.world.x[at], f.world.y[at], 0};
}

// Squared distance, wrapping like VEC2DSub and VEC2DLength2.
int32_t distance2(const VEC2D& a, const VEC2D& b) {
  const int32_t dx = WRAPSub(a.x, b.x);
  const int32_t dy = WRAPSub(a.y, b.y);
  return WRAPAdd(WRAPMul(dx, dx), WRAPMul(dy, dy));
}

// Bit k (k = 0..3) set when the k-th of the four boxes whose edges start at left,
// top, right and bottom meets the box: BOX2DMeet for four at once, without a
// branch on any of them.
uint32_t meetFour(const int32_t* left, const int32_t* top, const int32_t* right, const int32_t* bottom, const BOX2D& box) {
#if defined(OBJECTS_SSE2)
  const auto load = [](const int32_t* edge) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(edge)); };
  const __m128i missX = _mm_or_si128(_mm_cmpgt_epi32(load(left), _mm_set1_epi32(box.right)),
                                     _mm_cmpgt_epi32(_mm_set1_epi32(box.left), load(right)));
  const __m128i missY = _mm_or_si128(_mm_cmpgt_epi32(load(top), _mm_set1_epi32(box.bottom)),
                                     _mm_cmpgt_epi32(_mm_set1_epi32(box.top), load(bottom)));
  return ~static_cast<uint32_t>(_mm_movemask_ps(_mm_castsi128_ps(_mm_or_si128(missX, missY)))) & 0xFu;
#else
  uint32_t meets = 0;
  for (int32_t k = 0; k < 4; ++k)
    if (BOX2DMeet(box, BOX2D{left[k], top[k], right[k], bottom[k]})) meets |= 1u << k;
  return meets;
#endif
}

// OBJ2DCollide of copies i and j over their flat forms: the radius pre-test of
// OBJ2DNear (the farthest point about the position), then a pair of strokes whose
// boxes meet. Only a stroke of i whose box meets all of j can meet one of j's. The
// strokes are taken four at a time up to the padded count: the repeats of stroke 0
// past the last change no answer.
__attribute__((noinline)) bool touch(int32_t i, int32_t j) {
  const Flat& a = flat[i];
  const Flat& b = flat[j];
  const int32_t fa = object[i]->farthest;
  const int32_t fb = object[j]->farthest;
  if (fa < 0 || fa >= 2 * a.strokes || fb < 0 || fb >= 2 * b.strokes) return false;
  const auto ra = static_cast<uint32_t>(distance2(worldPoint(i, fa), *object[i]->position));
  const auto rb = static_cast<uint32_t>(distance2(worldPoint(j, fb), *object[j]->position));
  const int32_t d = distance2(*object[i]->position, *object[j]->position);
  if (d > static_cast<int32_t>(ra + rb + ra * rb)) return false;
  for (int32_t s = 0; s < a.padded; s += 4) {
    for (uint32_t near = meetFour(a.left + s, a.top + s, a.right + s, a.bottom + s, boxes[j]); near != 0; near &= near - 1) {
      const int32_t k = s + __builtin_ctz(near);
      const BOX2D box{a.left[k], a.top[k], a.right[k], a.bottom[k]};
      for (int32_t t = 0; t < b.padded; t += 4)
        if (meetFour(b.left + t, b.top + t, b.right + t, b.bottom + t, box) != 0) return true;
    }
  }
  return false;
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

// Highlights a copy for this pass.
void highlightCopy(int32_t i) {
  lit[i] = true;
  stale[i] = true;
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
  for (int32_t i = 0; i < objects; ++i) {
    const int32_t k = velk::rand() % demo.shapes->count;
    OBJ2D* shape = OBJ2DClone(static_cast<const OBJ2D*>(LISTGet(demo.shapes, k)));
    object[i] = shape;
    boxes[i] = BOX2DEmpty;
    flat[i].strokes = 0;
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
    if (drawn[i] != nullptr && !flatten(i, drawn[i])) OBJ2DFree(&drawn[i]);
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
    VEC2DAdd(&velocity[i], shape->position);
    shape->position->x = wrap(shape->position->x, DemoWidth);
    shape->position->y = wrap(shape->position->y, DemoHeight);
    shape->angle += spin[i];
    Flat& f = flat[i];
    OBJ2DTransformXY(shape, f.local.x, f.local.y, f.world.x, f.world.y, 2 * f.padded);
    boxStrokes(i);
    lit[i] = false;
    stale[i] = true;
  }
}

// Lights up both copies of every touching pair for this frame; the next move
// takes the light off again, so the highlight lasts exactly as long as the contact.
// Contact needs two strokes whose boxes meet, and those lie inside the copies'
// boxes, so a pair whose boxes miss cannot touch and is passed over without the
// full test; lighting moves no point, so the boxes hold for the whole pass. A pair
// whose copies are both lit already is passed over too: its contact would change
// nothing.
void SceneObjectsCollide() {
  for (int32_t i = 0; i < objects; ++i) lit[i] = false;
  sortByLeft();
  for (int32_t a = 0; a < objects; ++a) {
    const BOX2D& box = boxes[byLeft[a]];
    sorted.left[a] = box.left;
    sorted.top[a] = box.top;
    sorted.right[a] = box.right;
    sorted.bottom[a] = box.bottom;
  }
  // Sweep from left to right: the boxes whose left edge lies within a box's
  // columns are the only ones that can share a column with it. Four boxes are
  // tested at once; once the last of them starts beyond the box's columns, so
  // does every box after it.
  for (int32_t a = 0; a < objects; ++a) {
    const BOX2D box{sorted.left[a], sorted.top[a], sorted.right[a], sorted.bottom[a]};
    for (int32_t b = a + 1; b < objects; b += 4) {
      const uint32_t inside = b + 4 <= objects ? 0xFu : 0xFu >> (b + 4 - objects);
      for (uint32_t meets = meetFour(sorted.left + b, sorted.top + b, sorted.right + b, sorted.bottom + b, box) & inside;
           meets != 0; meets &= meets - 1) {
        const int32_t other = byLeft[b + __builtin_ctz(meets)];
        const int32_t i = std::min(byLeft[a], other);
        const int32_t j = std::max(byLeft[a], other);
        if ((lit[i] && lit[j]) || drawn[i] == nullptr || drawn[j] == nullptr || !touch(i, j)) continue;
        highlightCopy(i);
        highlightCopy(j);
      }
      if (sorted.left[b + 3] > box.right) break;
    }
  }
  for (int32_t i = 0; i < objects; ++i) stale[i] = true;
}

// Draws every copy in the highlight or the object's colour, its strokes in one
// batch: they share the colour, so the order among them does not show. A
// copy whose box lies wholly beyond one edge of the frame is passed over: each of
// its strokes has both ends beyond that edge, and IMGLine would reject them all.
void SceneObjectsDraw() {
  const BOX2D frame{0, 0, demo.frame->width - 1, demo.frame->height - 1};
  for (int32_t i = 0; i < objects; ++i) {
    if (drawn[i] == nullptr || !BOX2DMeet(boxes[i], frame)) continue;
    const uint32_t color = lit[i] ? highlight : object[i]->color;
    const Ends& w = flat[i].world;
    const int32_t p = flat[i].padded;
    IMGLines(demo.frame, w.x, w.y, w.x + p, w.y + p, flat[i].strokes, color);
  }
}

// The copy as the flat form has it: the object's transform once it moved, the
// image points and the colour of this pass.
const OBJ2D* SceneObjectsCopy(int32_t index) {
  if (index < 0 || index >= objects) return nullptr;
  OBJ2D* copy = drawn[index];
  if (copy == nullptr || !stale[index]) return copy;
  if (moved) OBJ2DCopy(object[index], copy);
  for (int32_t k = 0; k < 2 * flat[index].strokes; ++k) {
    auto* p = static_cast<VEC2D*>(copy->points->items[k]);
    const VEC2D world = worldPoint(index, k);
    p->x = world.x;
    p->y = world.y;
  }
  OBJ2DSetColor(copy, lit[index] ? highlight : object[index]->color);
  stale[index] = false;
  return copy;
}
