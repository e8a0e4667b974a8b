// The contact test of two segment lists: the boxes of one list gathered once, each
// segment of the other tested against their cover first and then against each.

#include "vector/box2d.h"

#include "foundation/list.h"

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

BOX2D BOX2DStrokes(const int32_t* x0, const int32_t* y0, const int32_t* x1, const int32_t* y1, int32_t count,
                   int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) {
  BOX2D all = BOX2DEmpty;
  for (int32_t k = 0; k < count; ++k) {
    left[k] = std::min(x0[k], x1[k]);
    top[k] = std::min(y0[k], y1[k]);
    right[k] = std::max(x0[k], x1[k]);
    bottom[k] = std::max(y0[k], y1[k]);
    BOX2DAddBox(all, BOX2D{left[k], top[k], right[k], bottom[k]});
  }
  return all;
}
