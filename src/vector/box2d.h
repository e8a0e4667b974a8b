// BOX2D: an upright bounding box, edges included, the quick test of the contact
// checks, and the contact test of two segment lists built on it. The empty box has its left beyond its right and its top beyond its
// bottom at the 32-bit limits, so it meets no box short of those limits, and any
// point or box widens it to exactly that one.
#pragma once

#include <algorithm>
#include <climits>
#include <cstdint>

#include "vector/seg2d.h"
#include "vector/vec2d.h"

struct LIST;

struct BOX2D {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
};

inline constexpr BOX2D BOX2DEmpty{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};

inline void BOX2DAddPoint(BOX2D& box, int32_t x, int32_t y) {
  box.left = std::min(box.left, x);
  box.top = std::min(box.top, y);
  box.right = std::max(box.right, x);
  box.bottom = std::max(box.bottom, y);
}

inline void BOX2DAddBox(BOX2D& box, const BOX2D& other) {
  box.left = std::min(box.left, other.left);
  box.top = std::min(box.top, other.top);
  box.right = std::max(box.right, other.right);
  box.bottom = std::max(box.bottom, other.bottom);
}

inline constexpr bool BOX2DMeet(const BOX2D& a, const BOX2D& b) {
  return b.left <= a.right && b.right >= a.left && b.top <= a.bottom && b.bottom >= a.top;
}

// The box of a segment with both ends; false, the box untouched, for a missing
// segment or end.
inline bool BOX2DOfSegment(const SEG2D* segment, BOX2D& box) {
  if (segment == nullptr || segment->start == nullptr || segment->end == nullptr) return false;
  box = BOX2DEmpty;
  BOX2DAddPoint(box, segment->start->x, segment->start->y);
  BOX2DAddPoint(box, segment->end->x, segment->end->y);
  return true;
}

// The boxes of count strokes from (x0[k], y0[k]) to (x1[k], y1[k]), edge by edge
// into left, top, right and bottom; returns the box around them all (BOX2DEmpty
// for none).
BOX2D BOX2DStrokes(const int32_t* x0, const int32_t* y0, const int32_t* x1, const int32_t* y1, int32_t count,
                   int32_t* left, int32_t* top, int32_t* right, int32_t* bottom);

// True when a segment with both ends in list a and one in list b have meeting boxes:
// the answer of testing every pair in list order, found without most of the pairs.
bool BOX2DSegmentsMeet(const LIST* a, const LIST* b);
