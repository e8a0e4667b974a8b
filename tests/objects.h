// Wire-object fixtures shared by the object, transform, collision and contact
// suites: strokes as values, objects made of them, their points and segments by
// index, a generator of the tests' own and random objects made with it.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <utility>

#include "fixtures.h"
#include "foundation/list.h"
#include "vector/obj2d.h"
#include "vector/seg2d.h"
#include "vector/vec2d.h"

namespace objects {

struct Stroke {
  int32_t x0, y0, x1, y1;
};

constexpr uint32_t red = 0xFF0000;
constexpr uint32_t green = 0x00FF00;

// A 128 x 128 image to draw into.
struct Canvas : fixtures::Image {
  Canvas() : fixtures::Image(128, 128) {}
};

inline void add(OBJ2D* o, Stroke s, uint32_t color = 0xFFFFFF) {
  SEG2D* seg = SEG2DNew();
  *seg->start = VEC2D{s.x0, s.y0, color};
  *seg->end = VEC2D{s.x1, s.y1, color};
  OBJ2DAddSegment(o, seg);
}

inline OBJ2D* make(std::initializer_list<Stroke> strokes, int32_t px = 0, int32_t py = 0) {
  OBJ2D* o = OBJ2DNew();
  for (const Stroke& s : strokes) add(o, s);
  o->position->x = px;
  o->position->y = py;
  return o;
}

inline VEC2D* pointAt(const OBJ2D* o, int32_t i) { return static_cast<VEC2D*>(LISTGet(o->points, i)); }
inline SEG2D* segmentAt(const OBJ2D* o, int32_t i) {
  return static_cast<SEG2D*>(LISTGet(o->segments, i));
}

inline std::pair<int32_t, int32_t> at(const VEC2D* v) { return {v->x, v->y}; }


// A generator of the test's own, so that the cases do not depend on the show's.
struct Draws {
  uint32_t state;
  int32_t below(uint32_t n) {
    state = state * 1664525u + 1013904223u;
    return static_cast<int32_t>((state >> 8) % n);
  }
  int32_t within(int32_t low, int32_t high) { return low + below(static_cast<uint32_t>(high - low + 1)); }
};

// An object of 1 to 80 random strokes (more than the contact test keeps boxes
// for, now and then) in a spread around (0, 0), in random colours.
inline OBJ2D* randomObject(Draws& d, int32_t spread) {
  OBJ2D* o = OBJ2DNew();
  const int32_t strokes = d.within(1, 80);
  for (int32_t k = 0; k < strokes; ++k) {
    add(o, {d.within(-spread, spread), d.within(-spread, spread), d.within(-spread, spread), d.within(-spread, spread)},
        static_cast<uint32_t>(d.below(0x1000000)));
  }
  return o;
}

}  // namespace objects
