// The contact test of a set of flat copies: the sweep over the copies' boxes
// lists the pairs whose boxes meet, and each listed pair takes the radius
// pre-test of OBJ2DNear and a pair of strokes whose boxes meet, as OBJ2DCollide
// does. Four boxes are tested at once, with SSE2 where foundation/simd.h allows
// it, beside the plain BOX2DMeet.

#include "vector/contact.h"

#include <algorithm>
#include <cstdint>

#include "foundation/list.h"
#include "foundation/simd.h"
#include "vector/box2d.h"
#include "vector/obj2d.h"
#include "vector/seg2d.h"
#include "vector/vec2d.h"

#if defined(VELK_SSE2)
#include <emmintrin.h>
#endif

namespace {

constexpr int32_t sortedStride = CONTACTCopies + 3;
static_assert(CONTACTCopies <= 256, "a listed pair holds its two copies' numbers in 8 bits each");

// Makes the box of every stroke of copy i from its image points, and the box
// around them all.
void boxStrokes(CONTACT& set, int32_t i) {
  CONTACTCOPY& f = set.copies[i];
  const CONTACTENDS& w = f.world;
  const int32_t p = f.padded;
  set.boxes[i] = BOX2DStrokes(w.x, w.y, w.x + p, w.y + p, p, f.edges, f.edges + p, f.edges + 2 * p, f.edges + 3 * p);
}

// Where point k of the copy's point list (start, end, start, ...) lies in its
// flat arrays.
int32_t placeOf(const CONTACTCOPY& f, int32_t k) { return (k & 1) * f.padded + (k >> 1); }

// Copy i empty: no stroke, no farthest point, the empty box.
void empty(CONTACT& set, int32_t i) {
  set.copies[i].strokes = 0;
  set.copies[i].padded = 0;
  set.copies[i].far = -1;
  set.boxes[i] = BOX2DEmpty;
}

// Bit k (k = 0..3) set when the k-th of the four boxes whose lefts start at
// edges, and their tops, rights and bottoms stride values further on each, meets
// the box: BOX2DMeet for four at once, without a branch on any of them.
uint32_t meetFour(const int32_t* edges, int32_t stride, const BOX2D& box) {
  const int32_t* left = edges;
  const int32_t* top = edges + stride;
  const int32_t* right = edges + 2 * stride;
  const int32_t* bottom = edges + 3 * stride;
#if defined(VELK_SSE2)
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
__attribute__((noinline)) bool touch(const CONTACT& set, int32_t i, int32_t j) {
  const CONTACTCOPY& a = set.copies[i];
  const CONTACTCOPY& b = set.copies[j];
  if (a.far < 0 || b.far < 0) return false;
  const CONTACTREACH& p = set.reach[i];
  const CONTACTREACH& q = set.reach[j];
  if (!OBJ2DWithinReach(p.radius2, q.radius2, VEC2DDistance2(p.x, p.y, q.x, q.y))) return false;
  uint64_t nearA = 0;
  for (int32_t s = 0; s < a.padded; s += 4) nearA |= uint64_t{meetFour(a.edges + s, a.padded, set.boxes[j])} << s;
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
void sortByLeft(CONTACT& set) {
  for (int32_t a = 1; a < CONTACTCopies; ++a) {
    const int32_t i = set.byLeft[a];
    int32_t b = a;
    for (; b > 0 && set.boxes[set.byLeft[b - 1]].left > set.boxes[i].left; --b) set.byLeft[b] = set.byLeft[b - 1];
    set.byLeft[b] = i;
  }
}

// Lists the pairs whose boxes meet and returns how many. Sweep from left to
// right: the boxes whose left edge lies within a box's columns are the only ones
// that can share a column with it. Four boxes are tested at once; once the last
// of them starts beyond the box's columns, so does every box after it. The pairs
// are listed without a branch on any of them, each as its two copies.
int32_t listMeetingBoxes(CONTACT& set) {
  sortByLeft(set);
  int32_t* sorted = set.sorted;
  for (int32_t a = 0; a < CONTACTCopies; ++a) {
    const BOX2D& box = set.boxes[set.byLeft[a]];
    sorted[a] = box.left;
    sorted[sortedStride + a] = box.top;
    sorted[2 * sortedStride + a] = box.right;
    sorted[3 * sortedStride + a] = box.bottom;
  }
  int32_t count = 0;
  for (int32_t a = 0; a < CONTACTCopies; ++a) {
    const BOX2D box{sorted[a], sorted[sortedStride + a], sorted[2 * sortedStride + a], sorted[3 * sortedStride + a]};
    const auto self = static_cast<uint32_t>(set.byLeft[a]) << 8;
    for (int32_t b = a + 1; b < CONTACTCopies; b += 4) {
      const uint32_t inside = b + 4 <= CONTACTCopies ? 0xFu : 0xFu >> (b + 4 - CONTACTCopies);
      const uint32_t meets = meetFour(sorted + b, sortedStride, box) & inside;
      for (int32_t k = 0; k < 4; ++k) {
        set.candidates[count] = static_cast<uint16_t>(self | static_cast<uint32_t>(set.byLeft[b + k]));
        count += static_cast<int32_t>(meets >> k & 1);
      }
      if (sorted[b + 3] > box.right) break;
    }
  }
  return count;
}

}  // namespace

[[gnu::cold]] void CONTACTClear(CONTACT* set) {
  for (int32_t i = 0; i < CONTACTCopies; ++i) {
    empty(*set, i);
    set->byLeft[i] = i;
  }
}

// The clone's points into its flat form, each stroke's start and end from the
// segment itself, checked against the point list. Built for size: it runs only
// while a scene is set up.
[[gnu::cold]] bool CONTACTTake(CONTACT* set, int32_t i, const OBJ2D* object) {
  const LIST* segments = object->segments;
  const int32_t n = segments->count;
  empty(*set, i);
  if (n > CONTACTMaxStrokes || object->points->count != 2 * n) return false;
  CONTACTCOPY& f = set->copies[i];
  f.padded = (n + 3) & ~3;
  for (int32_t k = 0; k < f.padded; ++k) {
    const int32_t from = k < n ? k : 0;
    const auto* s = static_cast<const SEG2D*>(segments->items[from]);
    if (s == nullptr || s->start == nullptr || s->end == nullptr ||
        object->points->items[2 * from] != s->start || object->points->items[2 * from + 1] != s->end) {
      empty(*set, i);
      return false;
    }
    f.local.x[k] = s->start->x;
    f.local.y[k] = s->start->y;
    f.local.x[f.padded + k] = s->end->x;
    f.local.y[f.padded + k] = s->end->y;
  }
  f.strokes = n;
  const int32_t far = object->farthest;
  f.far = far >= 0 && far < 2 * n ? placeOf(f, far) : -1;
  f.world = f.local;
  boxStrokes(*set, i);
  CONTACTMeasureReach(set, i, *object->position);
  return true;
}

bool CONTACTTouch(const CONTACT* set, int32_t i, int32_t j) { return touch(*set, i, j); }

// Contact needs two strokes whose boxes meet, and those lie inside the copies'
// boxes, so a pair whose boxes miss cannot touch and is passed over without the
// full test. A pair whose copies both touch already is passed over too: its
// contact would change nothing.
void CONTACTFind(CONTACT* set, bool* touching) {
  for (int32_t i = 0; i < CONTACTCopies; ++i) touching[i] = false;
  const int32_t count = listMeetingBoxes(*set);
  for (int32_t c = 0; c < count; ++c) {
    const int32_t first = set->candidates[c] >> 8, second = set->candidates[c] & 0xFF;
    const int32_t i = std::min(first, second), j = std::max(first, second);
    if ((touching[i] & touching[j]) || !touch(*set, i, j)) continue;
    touching[i] = true;
    touching[j] = true;
  }
}

VEC2D CONTACTPoint(const CONTACT* set, int32_t i, int32_t k) {
  const CONTACTCOPY& f = set->copies[i];
  const int32_t at = placeOf(f, k);
  return VEC2D{f.world.x[at], f.world.y[at], 0};
}
