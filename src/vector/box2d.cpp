// The contact test of two segment lists: the boxes of one list gathered once, each
// segment of the other tested against their cover first and then against each.

#include "vector/box2d.h"

#include "foundation/list.h"
#include "foundation/simd.h"

#if defined(VELK_SSE2)
#include <emmintrin.h>
#endif

namespace {

// Segment boxes the contact test keeps at hand for one list: more than any built-in
// shape has segments.
constexpr int32_t keptBoxes = 64;

// The boxes of up to keptBoxes whole segments of one list, in list order, and the
// box around all of its whole segments.
struct Boxes {
  int32_t count;  // whole segments seen
  BOX2D cover;
  BOX2D kept[keptBoxes];
};

// Gathers the boxes of the whole segments of the list; false when there is none.
bool gather(const LIST* segments, Boxes& boxes) {
  boxes.count = 0;
  boxes.cover = BOX2DEmpty;
  for (int32_t i = 0; i < segments->count; ++i) {
    BOX2D box{};
    if (!BOX2DOfSegment(static_cast<const SEG2D*>(segments->items[i]), box)) continue;
    BOX2DAddBox(boxes.cover, box);
    if (boxes.count < keptBoxes) boxes.kept[boxes.count] = box;
    boxes.count += 1;
  }
  return boxes.count > 0;
}

// True when the box meets the box of a whole segment of the list, read from the
// gathered boxes as far as they were kept.
bool meetsAny(const BOX2D& box, const LIST* segments, const Boxes& boxes) {
  if (boxes.count <= keptBoxes) {
    for (int32_t j = 0; j < boxes.count; ++j)
      if (BOX2DMeet(box, boxes.kept[j])) return true;
    return false;
  }
  for (int32_t j = 0; j < segments->count; ++j) {
    BOX2D other{};
    if (BOX2DOfSegment(static_cast<const SEG2D*>(segments->items[j]), other) &&
        BOX2DMeet(box, other)) {
      return true;
    }
  }
  return false;
}

}  // namespace

// A segment of a whose box misses the box around all of b meets none of b's
// segments, so it is passed over without its inner loop.
bool BOX2DSegmentsMeet(const LIST* a, const LIST* b) {
  Boxes boxesB;
  if (!gather(b, boxesB)) return false;
  for (int32_t i = 0; i < a->count; ++i) {
    BOX2D boxA{};
    if (!BOX2DOfSegment(static_cast<const SEG2D*>(a->items[i]), boxA)) continue;
    if (!BOX2DMeet(boxA, boxesB.cover)) continue;
    if (meetsAny(boxA, b, boxesB)) return true;
  }
  return false;
}

// With SSE2 four strokes at a time: the smaller of two values is the first with
// the bits where it differs from the second flipped where it is the greater, the
// larger is the second with the same bits flipped. The box around them all is
// kept as the largest complements of left and top (~ reverses the order) and the
// largest right and bottom, so that four lanes of one kind end it.
BOX2D BOX2DStrokes(const int32_t* x0, const int32_t* y0, const int32_t* x1, const int32_t* y1, int32_t count,
                   int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) {
  BOX2D all = BOX2DEmpty;
  int32_t k = 0;
#if defined(VELK_SSE2)
  if (count >= 4) {
    const auto load = [](const int32_t* from) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(from)); };
    const auto store = [](int32_t* to, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(to), v); };
    const auto flip = [](__m128i a, __m128i b) { return _mm_and_si128(_mm_xor_si128(a, b), _mm_cmpgt_epi32(a, b)); };
    const auto larger = [&](__m128i a, __m128i b) { return _mm_xor_si128(b, flip(a, b)); };
    const __m128i ones = _mm_set1_epi32(-1);
    // ~left, ~top, right and bottom so far, lane by lane: the empty box's are all INT32_MIN.
    const __m128i none = _mm_set1_epi32(INT32_MIN);
    __m128i most[4] = {none, none, none, none};
    for (; k + 4 <= count; k += 4) {
      const __m128i ax = load(x0 + k), bx = load(x1 + k), ay = load(y0 + k), by = load(y1 + k);
      const __m128i fx = flip(ax, bx), fy = flip(ay, by);
      const __m128i box[4] = {_mm_xor_si128(ax, fx), _mm_xor_si128(ay, fy), _mm_xor_si128(bx, fx), _mm_xor_si128(by, fy)};
      store(left + k, box[0]);
      store(top + k, box[1]);
      store(right + k, box[2]);
      store(bottom + k, box[3]);
      for (int e = 0; e < 4; ++e) most[e] = larger(most[e], e < 2 ? _mm_xor_si128(box[e], ones) : box[e]);
    }
    // Lane e of the largest of the transposed rows is the largest of kind e.
    const __m128i low = _mm_unpacklo_epi32(most[0], most[1]), high = _mm_unpackhi_epi32(most[0], most[1]);
    const __m128i low2 = _mm_unpacklo_epi32(most[2], most[3]), high2 = _mm_unpackhi_epi32(most[2], most[3]);
    const __m128i edges = larger(larger(_mm_unpacklo_epi64(low, low2), _mm_unpackhi_epi64(low, low2)),
                                 larger(_mm_unpacklo_epi64(high, high2), _mm_unpackhi_epi64(high, high2)));
    alignas(16) int32_t lanes[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), _mm_xor_si128(edges, _mm_setr_epi32(-1, -1, 0, 0)));
    all = BOX2D{lanes[0], lanes[1], lanes[2], lanes[3]};
  }
#endif
  for (; k < count; ++k) {
    left[k] = std::min(x0[k], x1[k]);
    top[k] = std::min(y0[k], y1[k]);
    right[k] = std::max(x0[k], x1[k]);
    bottom[k] = std::max(y0[k], y1[k]);
    BOX2DAddBox(all, BOX2D{left[k], top[k], right[k], bottom[k]});
  }
  return all;
}
