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
// box (the lefts, then as many tops, rights and bottoms). Past the last stroke,
// up to a multiple of four, stroke 0 is repeated, which changes no box. A shape
// whose points are not exactly its strokes' ends, or that has more strokes than
// kept, gets no drawn copy.
constexpr int32_t maxStrokes = 64;  // more than any built-in shape has, a multiple of 4
// The starts at 0..padded-1, the ends at padded..2 padded-1.
struct Ends {
  int32_t x[2 * maxStrokes];
  int32_t y[2 * maxStrokes];
};
struct Flat {
  int32_t strokes;
  int32_t padded;  // strokes rounded up to a multiple of four
  int32_t far;     // the place of the farthest point in local and world, or -1 for none
  Ends local;
  Ends world;
  int32_t edges[4 * maxStrokes];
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
// again costs little; three more places are read but never used.
std::array<int32_t, objects + 3> byLeft = [] {
  std::array<int32_t, objects + 3> order{};
  for (int32_t i = 0; i < objects; ++i) order[i] = i;
  return order;
}();
// The pairs of copies whose boxes meet, listed by the sweep: one for every pair
// at most, and three written past the last.
uint16_t candidates[objects * (objects - 1) / 2 + 3];
// The boxes in the order of byLeft, edge by edge (the lefts, then the tops, the
// rights and the bottoms), for the sweep to read four at a time; the three past
// the last of each edge are read but never used.
constexpr int32_t sortedStride = objects + 3;
int32_t sorted[4 * sortedStride];
bool lit[slots];  // highlighted in this collision pass

// What the radius pre-test of a contact reads of each copy, made wherever its
// points change: the position and the squared distance from it to the farthest
// point (a copy without one touches nothing).
struct Reach {
  int32_t x;
  int32_t y;
  uint32_t radius2;
};
Reach reach[objects];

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
  boxes[i] = BOX2DStrokes(w.x, w.y, w.x + p, w.y + p, p, f.edges, f.edges + p, f.edges + 2 * p, f.edges + 3 * p);
}

// Squared distance, wrapping like VEC2DSub and VEC2DLength2.
int32_t distance2(int32_t ax, int32_t ay, int32_t bx, int32_t by) {
  const int32_t dx = WRAPSub(ax, bx);
  const int32_t dy = WRAPSub(ay, by);
  return WRAPAdd(WRAPMul(dx, dx), WRAPMul(dy, dy));
}

// The reach of copy i about the position.
void measureReach(int32_t i, const VEC2D& position) {
  const Flat& f = flat[i];
  Reach& r = reach[i];
  r.x = position.x;
  r.y = position.y;
  if (f.far >= 0) r.radius2 = static_cast<uint32_t>(distance2(f.world.x[f.far], f.world.y[f.far], r.x, r.y));
}

// Where point k of the copy's point list (start, end, start, ...) lies in its
// flat form's arrays.
int32_t placeOf(const Flat& f, int32_t k) { return (k & 1) * f.padded + (k >> 1); }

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
  const int32_t far = copy->farthest;
  f.far = far >= 0 && far < 2 * n ? placeOf(f, far) : -1;
  f.world = f.local;
  boxStrokes(i);
  measureReach(i, *copy->position);
  return true;
}

// Point k of copy i in the order of the copy's point list (start, end, start, ...).
VEC2D worldPoint(int32_t i, int32_t k) {
  const Flat& f = flat[i];
  const int32_t at = placeOf(f, k);
  return VEC2D{f.world.x[at], f.world.y[at], 0};
}

// Bit k (k = 0..3) set when the k-th of the four boxes whose lefts start at
// edges, and their tops, rights and bottoms stride values further on each, meets
// the box: BOX2DMeet for four at once, without a branch on any of them.
uint32_t meetFour(const int32_t* edges, int32_t stride, const BOX2D& box) {
  const int32_t* left = edges;
  const int32_t* top = edges + stride;
  const int32_t* right = edges + 2 * stride;
  const int32_t* bottom = edges + 3 * stride;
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
// boxes meet. Only a stroke of i whose box meets all of j can meet one of j's:
// those are found first, and each is tested against all of j's strokes with no
// branch before the answer, so that the outcomes of a frame's few tests, hard to
// foretell, cost few mispredicted branches. The strokes are taken four at a time
// up to the padded count: the repeats of stroke 0 past the last change no answer.
__attribute__((noinline)) bool touch(int32_t i, int32_t j) {
  const Flat& a = flat[i];
  const Flat& b = flat[j];
  if (a.far < 0 || b.far < 0) return false;
  const Reach& p = reach[i];
  const Reach& q = reach[j];
  if (distance2(p.x, p.y, q.x, q.y) > static_cast<int32_t>(p.radius2 + q.radius2 + p.radius2 * q.radius2)) return false;
  uint64_t nearA = 0;
  for (int32_t s = 0; s < a.padded; s += 4) nearA |= uint64_t{meetFour(a.edges + s, a.padded, boxes[j])} << s;
  for (; nearA != 0; nearA &= nearA - 1) {
    const int32_t* k = a.edges + __builtin_ctzll(nearA);
    const BOX2D box{k[0], k[a.padded], k[2 * a.padded], k[3 * a.padded]};
    uint32_t meets = 0;
    for (int32_t t = 0; t < b.padded; t += 4) meets |= meetFour(b.edges + t, b.padded, box);
    if (meets != 0) return true;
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
    flat[i].far = -1;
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
    VEC2D& position = *shape->position;
    position.x = wrap(WRAPAdd(position.x, velocity[i].x), DemoWidth);
    position.y = wrap(WRAPAdd(position.y, velocity[i].y), DemoHeight);
    shape->angle += spin[i];
    Flat& f = flat[i];
    boxes[i] = OBJ2DTransformStrokes(shape, f.local.x, f.local.y, f.world.x, f.world.y, f.padded, f.edges);
    measureReach(i, position);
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
    sorted[a] = box.left;
    sorted[sortedStride + a] = box.top;
    sorted[2 * sortedStride + a] = box.right;
    sorted[3 * sortedStride + a] = box.bottom;
  }
  // Sweep from left to right: the boxes whose left edge lies within a box's
  // columns are the only ones that can share a column with it. Four boxes are
  // tested at once; once the last of them starts beyond the box's columns, so
  // does every box after it. The pairs whose boxes meet are listed first without
  // a branch on any of them, each as its two copies, and tested after.
  int32_t count = 0;
  for (int32_t a = 0; a < objects; ++a) {
    const BOX2D box{sorted[a], sorted[sortedStride + a], sorted[2 * sortedStride + a], sorted[3 * sortedStride + a]};
    const auto self = static_cast<uint32_t>(byLeft[a]) << 8;
    for (int32_t b = a + 1; b < objects; b += 4) {
      const uint32_t inside = b + 4 <= objects ? 0xFu : 0xFu >> (b + 4 - objects);
      const uint32_t meets = meetFour(sorted + b, sortedStride, box) & inside;
      for (int32_t k = 0; k < 4; ++k) {
        candidates[count] = static_cast<uint16_t>(self | static_cast<uint32_t>(byLeft[b + k]));
        count += static_cast<int32_t>(meets >> k & 1);
      }
      if (sorted[b + 3] > box.right) break;
    }
  }
  for (int32_t c = 0; c < count; ++c) {
    const int32_t first = candidates[c] >> 8, second = candidates[c] & 0xFF;
    const int32_t i = std::min(first, second), j = std::max(first, second);
    if ((lit[i] & lit[j]) || !touch(i, j)) continue;
    highlightCopy(i);
    highlightCopy(j);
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
