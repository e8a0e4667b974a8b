// Wire objects: segments in a local grid plus a transform (scale, rotation,
// position). The point list holds the very end vectors the segments own, so moving
// points moves strokes. Text fields are shared with copies and owned by the parser.
// Making, copying, freeing and the in-place transform run only while shapes are
// parsed and scenes set up, never in a frame, so they are marked cold and built for
// size.

#include "vector/obj2d.h"

#include <cstdio>
#include <cstdlib>

#include "vector/box2d.h"
#include "imaging/img.h"
#include "foundation/list.h"
#include "vector/seg2d.h"
#include "foundation/sine.h"
#include "vector/vec2d.h"
#include "foundation/wrap.h"
#include "foundation/report.h"

// SSE2 where the compiler targets it (the browser's through WebAssembly SIMD).
#if defined(__SSE2__) && !defined(VELK_NO_SSE2)
#define OBJ2D_SSE2 1
#include <emmintrin.h>
#endif
// AVX2 only on x86 processors: the browser build's SSE2 forms are WebAssembly SIMD.
#if defined(OBJ2D_SSE2) && defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define OBJ2D_AVX2 1
#include <immintrin.h>

#include "foundation/cpu.h"
#endif

namespace {

#if defined(OBJ2D_SSE2)
// The two factors of one output coordinate, x fx + y fy, in the form the 16-bit
// multiply-add takes over (x, y) pairs: f = high 2^16 + low modulo 2^32, low its
// signed low half; of high only the low 16 bits count, as it is multiplied by 2^16.
struct Halves {
  __m128i low;
  __m128i high;
};
Halves halves(int32_t fx, int32_t fy) {
  const auto split = [](int32_t f, uint32_t& low, uint32_t& high) {
    const auto l = static_cast<int16_t>(f);
    low = static_cast<uint16_t>(l);
    high = static_cast<uint16_t>((static_cast<uint32_t>(f) - static_cast<uint32_t>(l)) >> 16);
  };
  uint32_t lowX, highX, lowY, highY;
  split(fx, lowX, highX);
  split(fy, lowY, highY);
  return Halves{_mm_set1_epi32(static_cast<int32_t>(lowX | lowY << 16)), _mm_set1_epi32(static_cast<int32_t>(highX | highY << 16))};
}

// x fx + y fy modulo 2^32 in each lane of (x, y) pairs of 16 bits; the sum of two
// 16-bit products wraps just as the 32-bit arithmetic does.
__m128i dot(__m128i pairs, const Halves& f) {
  return _mm_add_epi32(_mm_madd_epi16(pairs, f.low), _mm_slli_epi32(_mm_madd_epi16(pairs, f.high), 16));
}
#endif

// The point or segment at index, or null outside the list or for an empty entry.
// A point index outside is no misuse (a farthest of -1 means none), so the list is
// not asked and reports nothing.
VEC2D* pointAt(const OBJ2D* object, int32_t index) {
  if (index < 0 || index >= object->points->count) return nullptr;
  return static_cast<VEC2D*>(LISTGet(object->points, index));
}
SEG2D* segmentAt(const OBJ2D* object, int32_t index) {
  return static_cast<SEG2D*>(LISTGet(object->segments, index));
}

// True when the object and everything a transform or copy touches exist.
bool whole(const OBJ2D* object) {
  return object != nullptr && object->points != nullptr && object->segments != nullptr &&
         object->position != nullptr && object->scale != nullptr;
}

// Grows the list until `more` items fit without a further allocation, so that an
// append cannot fail half-way through adding a segment.
bool reserve(LIST* list, int32_t more) {
  while (list->capacity - list->count < more) {
    if (!LISTGrow(list)) return false;
  }
  return true;
}

// Squared distance between two vectors, wrapping like VEC2DSub and VEC2DLength2.
int32_t distance2(const VEC2D* a, const VEC2D* b) {
  const int32_t dx = WRAPSub(a->x, b->x);
  const int32_t dy = WRAPSub(a->y, b->y);
  return WRAPAdd(WRAPMul(dx, dx), WRAPMul(dy, dy));
}

// One transform as four factors and an offset. Scaling then rotating gives
// x' = (c sx x - s sy y) >> 15 and y' = (s sx x + c sy y) >> 15, and since every
// product and sum wraps modulo 2^32 before the shift, c sx and the others can be
// multiplied out once for all points. Angle 0 leaves the scaled points exact, as
// VEC2DRotate does.
struct Transform {
  bool rotates;
  int32_t xx;  // c sx, or sx without a rotation
  int32_t xy;  // -s sy
  int32_t yx;  // s sx
  int32_t yy;  // c sy, or sy without a rotation
  VEC2D offset;
};

// The transform of the object's scale, angle and position.
__attribute__((noinline)) Transform transformOf(const OBJ2D* object) {
  const VEC2D& scale = *object->scale;
  if (object->angle == 0) return Transform{false, scale.x, 0, 0, scale.y, *object->position};
  const int32_t s = SINESin(object->angle);
  const int32_t c = SINECos(object->angle);
  return Transform{true,
                   WRAPMul(c, scale.x), WRAPMul(-s, scale.y),
                   WRAPMul(s, scale.x), WRAPMul(c, scale.y),
                   *object->position};
}

// VEC2DMul by the scale, VEC2DRotate by the angle, VEC2DAdd of the position.
void transformPoint(VEC2D* p, const Transform& t) {
  int32_t x = WRAPMul(t.xx, p->x);
  int32_t y = WRAPMul(t.yy, p->y);
  if (t.rotates) {
    x = WRAPAdd(x, WRAPMul(t.xy, p->y)) >> 15;
    y = WRAPAdd(WRAPMul(t.yx, p->x), y) >> 15;
  }
  p->x = WRAPAdd(x, t.offset.x);
  p->y = WRAPAdd(y, t.offset.y);
}

// One point of OBJ2DTransformXY, kept out of line: past the last four there are
// too few points to gain from the compiler's widened copy of the loop.
__attribute__((noinline)) void transformOne(int32_t x, int32_t y, const Transform& t, int32_t& toX, int32_t& toY) {
  VEC2D p{x, y, 0};
  transformPoint(&p, t);
  toX = p.x;
  toY = p.y;
}

#if defined(OBJ2D_AVX2)
// Four values from at in the low half and four from at + count in the high half.
__attribute__((target("avx2"))) __m256i loadHalves(const int32_t* at, int32_t count) {
  const auto* low = reinterpret_cast<const __m128i*>(at);
  const auto* high = reinterpret_cast<const __m128i*>(at + count);
  return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(low)), _mm_loadu_si128(high), 1);
}
// The low half to low, the high half to high.
__attribute__((target("avx2"))) void storeHalves(int32_t* low, int32_t* high, __m256i v) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(low), _mm256_castsi256_si128(v));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(high), _mm256_extracti128_si256(v, 1));
}

// OBJ2DTransformStrokes with AVX2, whose 32-bit products wrap as WRAPMul does,
// four strokes at a time: their starts in the low half of a register and their
// ends in the high half, so that the transformed halves, regrouped into the
// starts' x and y and the ends' x and y, give each stroke's box by one lane-wise
// minimum and maximum. The box around them all is kept as the smallest left and
// top and the largest right and bottom in the two halves of two registers.
__attribute__((target("avx2"))) BOX2D strokesWide(const OBJ2D* object, const int32_t* x, const int32_t* y, int32_t* toX, int32_t* toY, int32_t count,
                                                  int32_t* edges) {
  const Transform t = transformOf(object);
  const __m256i xx = _mm256_set1_epi32(t.xx), xy = _mm256_set1_epi32(t.xy), yx = _mm256_set1_epi32(t.yx), yy = _mm256_set1_epi32(t.yy);
  const __m256i offsetX = _mm256_set1_epi32(t.offset.x), offsetY = _mm256_set1_epi32(t.offset.y);
  const __m128i by = _mm_cvtsi32_si128(t.rotates ? 15 : 0);
  __m256i least = _mm256_set1_epi32(INT32_MAX), most = _mm256_set1_epi32(INT32_MIN);
  for (int32_t k = 0; k < count; k += 4) {
    const __m256i px = loadHalves(x + k, count), py = loadHalves(y + k, count);
    const __m256i qx = _mm256_add_epi32(_mm256_sra_epi32(_mm256_add_epi32(_mm256_mullo_epi32(px, xx), _mm256_mullo_epi32(py, xy)), by), offsetX);
    const __m256i qy = _mm256_add_epi32(_mm256_sra_epi32(_mm256_add_epi32(_mm256_mullo_epi32(px, yx), _mm256_mullo_epi32(py, yy)), by), offsetY);
    storeHalves(toX + k, toX + count + k, qx);
    storeHalves(toY + k, toY + count + k, qy);
    const __m256i starts = _mm256_permute2x128_si256(qx, qy, 0x20), ends = _mm256_permute2x128_si256(qx, qy, 0x31);
    const __m256i low = _mm256_min_epi32(starts, ends), high = _mm256_max_epi32(starts, ends);
    storeHalves(edges + k, edges + count + k, low);
    storeHalves(edges + 2 * count + k, edges + 3 * count + k, high);
    least = _mm256_min_epi32(least, low);
    most = _mm256_max_epi32(most, high);
  }
  least = _mm256_min_epi32(least, _mm256_shuffle_epi32(least, 0x4E));
  least = _mm256_min_epi32(least, _mm256_shuffle_epi32(least, 0xB1));
  most = _mm256_max_epi32(most, _mm256_shuffle_epi32(most, 0x4E));
  most = _mm256_max_epi32(most, _mm256_shuffle_epi32(most, 0xB1));
  return BOX2D{_mm256_cvtsi256_si32(least), _mm256_extract_epi32(least, 4), _mm256_cvtsi256_si32(most), _mm256_extract_epi32(most, 4)};
}
#endif

}  // namespace

[[gnu::cold]] OBJ2D* OBJ2DNew() {
  auto* object = static_cast<OBJ2D*>(std::calloc(1, sizeof(OBJ2D)));
  if (object == nullptr) { OBJ2DError(); return nullptr; }
  object->farthest = -1;
  object->position = VEC2DNew();
  object->scale = VEC2DNew();
  object->points = LISTNew();
  object->segments = LISTNew();
  if (!whole(object)) { OBJ2DError(); OBJ2DFree(&object); return nullptr; }
  object->scale->x = 1;
  object->scale->y = 1;
  return object;
}

// Frees what the object owns; the texts are left to their owner.
[[gnu::cold]] void OBJ2DFree(OBJ2D** object) {
  if (object == nullptr || *object == nullptr) { OBJ2DError(); return; }
  OBJ2D* o = *object;
  if (o->position != nullptr) VEC2DFree(&o->position);
  if (o->scale != nullptr) VEC2DFree(&o->scale);
  if (o->segments != nullptr) {
    for (int32_t i = 0; i < o->segments->count; ++i) {
      SEG2D* s = segmentAt(o, i);
      if (s != nullptr) SEG2DFree(&s);
    }
    LISTFree(&o->segments);
  }
  if (o->points != nullptr) LISTFree(&o->points);
  std::free(o);
  *object = nullptr;
}

// Frees a parse result: each object with its four texts, then the list.
[[gnu::cold]] void OBJ2DFreeParsed(LIST** objects) {
  if (objects == nullptr || *objects == nullptr) { OBJ2DError(); return; }
  for (int32_t i = 0; i < (*objects)->count; ++i) {
    auto* o = static_cast<OBJ2D*>(LISTGet(*objects, i));
    if (o == nullptr) continue;
    std::free(o->name);
    std::free(o->version);
    std::free(o->author);
    std::free(o->type);
    OBJ2DFree(&o);
  }
  LISTFree(objects);
}

// Takes the segment over; only its end can become the farthest point.
[[gnu::cold]] void OBJ2DAddSegment(OBJ2D* object, SEG2D* segment) {
  if (object == nullptr || object->points == nullptr || object->segments == nullptr) {
    OBJ2DError();
    return;
  }
  if (segment == nullptr) { OBJ2DError(); return; }
  if (!reserve(object->segments, 1) || !reserve(object->points, 2)) {
    OBJ2DError();
    SEG2DFree(&segment);
    return;
  }
  LISTAdd(object->segments, segment);
  LISTAdd(object->points, segment->start);
  LISTAdd(object->points, segment->end);
  const int32_t end = object->points->count - 1;
  if (OBJ2DIsFarther(object, end)) object->farthest = end;
}

// 1 when the point is strictly farther out than the farthest one, or none is set.
[[gnu::cold]] int32_t OBJ2DIsFarther(const OBJ2D* object, int32_t index) {
  if (object == nullptr || object->points == nullptr) { OBJ2DError(); return 0; }
  const VEC2D* candidate = pointAt(object, index);
  if (candidate == nullptr) { OBJ2DError(); return 0; }
  const VEC2D* current = pointAt(object, object->farthest);
  if (current == nullptr) return 1;
  return VEC2DLength2(candidate) > VEC2DLength2(current) ? 1 : 0;
}

// Copies points (last to first), transform, colour, text pointers and farthest.
[[gnu::cold]] void OBJ2DCopy(const OBJ2D* source, OBJ2D* destination) {
  if (!whole(source) || !whole(destination)) { OBJ2DError(); return; }
  if (source->points->count != destination->points->count) { OBJ2DError(); return; }
  void* const* from = source->points->items;
  void* const* to = destination->points->items;
  for (int32_t i = source->points->count - 1; i >= 0; --i) {
    if (from[i] == nullptr || to[i] == nullptr) continue;
    *static_cast<VEC2D*>(to[i]) = *static_cast<const VEC2D*>(from[i]);
  }
  VEC2DCopy(source->position, destination->position);
  VEC2DCopy(source->scale, destination->scale);
  destination->angle = source->angle;
  destination->color = source->color;
  destination->name = source->name;
  destination->version = source->version;
  destination->author = source->author;
  destination->type = source->type;
  destination->farthest = source->farthest;
}

// Builds an object with as many fresh segments as the source, then copies into it.
[[gnu::cold]] OBJ2D* OBJ2DClone(const OBJ2D* source) {
  if (!whole(source)) { OBJ2DError(); return nullptr; }
  OBJ2D* clone = OBJ2DNew();
  if (clone == nullptr) return nullptr;
  for (int32_t i = 0; i < source->segments->count; ++i) {
    SEG2D* s = SEG2DNew();
    if (s == nullptr) { OBJ2DError(); OBJ2DFree(&clone); return nullptr; }
    OBJ2DAddSegment(clone, s);
  }
  OBJ2DCopy(source, clone);
  return clone;
}

// Scales, rotates and moves every point in place, last to first. The points are
// the segments' own ends, never the scale or the position, so both are read once.
[[gnu::cold]] void OBJ2DTransform(OBJ2D* object) {
  if (!whole(object)) { OBJ2DError(); return; }
  const Transform transform = transformOf(object);
  void* const* points = object->points->items;
  for (int32_t i = object->points->count - 1; i >= 0; --i) {
    if (points[i] != nullptr) transformPoint(static_cast<VEC2D*>(points[i]), transform);
  }
}

// The same transform as OBJ2DTransform over separate arrays of x and y, so that a
// caller keeping its points in place of the object's pays for no pointers. With
// SSE2, four at a time as long as they fit 16 bits (as a shape's grid does); the
// rest one by one; with no rotation the cross factors are 0 and nothing is
// shifted, which leaves the scaled values exact as transformPoint does. Built for
// size: where AVX2 is at hand, the frames' points go through the strokes' form.
[[gnu::cold]] void OBJ2DTransformXY(const OBJ2D* object, const int32_t* x, const int32_t* y, int32_t* toX, int32_t* toY, int32_t count) {
  if (!whole(object) || x == nullptr || y == nullptr || toX == nullptr || toY == nullptr) { OBJ2DError(); return; }
  const Transform t = transformOf(object);
  int32_t i = 0;
#if defined(OBJ2D_SSE2)
  const Halves fx = halves(t.xx, t.xy), fy = halves(t.yx, t.yy);
  const __m128i offsetX = _mm_set1_epi32(t.offset.x), offsetY = _mm_set1_epi32(t.offset.y);
  const __m128i by = _mm_cvtsi32_si128(t.rotates ? 15 : 0);
  const __m128i bias = _mm_set1_epi32(0x8000), low16 = _mm_set1_epi32(0xFFFF);
  for (; i + 4 <= count; i += 4) {
    const __m128i px = _mm_loadu_si128(reinterpret_cast<const __m128i*>(x + i));
    const __m128i py = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y + i));
    // A value fits 16 bits when adding 2^15 leaves its upper half 0.
    const __m128i biased = _mm_or_si128(_mm_add_epi32(px, bias), _mm_add_epi32(py, bias));
    if ((_mm_movemask_epi8(_mm_cmpeq_epi16(biased, _mm_setzero_si128())) & 0xCCCC) != 0xCCCC) break;
    const __m128i pairs = _mm_or_si128(_mm_and_si128(px, low16), _mm_slli_epi32(py, 16));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(toX + i), _mm_add_epi32(_mm_sra_epi32(dot(pairs, fx), by), offsetX));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(toY + i), _mm_add_epi32(_mm_sra_epi32(dot(pairs, fy), by), offsetY));
  }
#endif
  for (; i < count; ++i) transformOne(x[i], y[i], t, toX[i], toY[i]);
}

// OBJ2DTransformXY of the 2 count points, then BOX2DStrokes of the strokes from
// point k to point count + k; with AVX2, for a multiple of four strokes, both in
// one pass while the points are in registers.
BOX2D OBJ2DTransformStrokes(const OBJ2D* object, const int32_t* x, const int32_t* y, int32_t* toX, int32_t* toY, int32_t count,
                            int32_t* edges) {
  if (!whole(object) || x == nullptr || y == nullptr || toX == nullptr || toY == nullptr || edges == nullptr) {
    OBJ2DError();
    return BOX2DEmpty;
  }
#if defined(OBJ2D_AVX2)
  if (count % 4 == 0 && CPUHasAVX2()) return strokesWide(object, x, y, toX, toY, count, edges);
#endif
  OBJ2DTransformXY(object, x, y, toX, toY, 2 * count);
  return BOX2DStrokes(toX, toY, toX + count, toY + count, count, edges, edges + count, edges + 2 * count, edges + 3 * count);
}

// Draws the stored strokes, last first, so the first segment ends up on top.
void OBJ2DDraw(const OBJ2D* object, IMG* image) {
  if (object == nullptr || object->segments == nullptr) { OBJ2DError(); return; }
  if (image == nullptr) { OBJ2DError(); return; }
  void* const* segments = object->segments->items;
  for (int32_t i = object->segments->count - 1; i >= 0; --i) {
    const auto* s = static_cast<const SEG2D*>(segments[i]);
    if (s == nullptr) continue;
    // SEG2DDraw itself only for a segment without both ends, which it reports.
    if (s->start == nullptr || s->end == nullptr) SEG2DDraw(s, image);
    else IMGLine(image, s->start->x, s->start->y, s->end->x, s->end->y, s->start->color);
  }
}

// Draws each stroke transformed through scratch ends on the stack, leaving the
// object as it was and allocating nothing.
void OBJ2DDrawTransformed(const OBJ2D* object, IMG* image) {
  if (!whole(object)) { OBJ2DError(); return; }
  if (image == nullptr) { OBJ2DError(); return; }
  const Transform transform = transformOf(object);
  void* const* segments = object->segments->items;
  for (int32_t i = object->segments->count - 1; i >= 0; --i) {
    const auto* s = static_cast<const SEG2D*>(segments[i]);
    if (s == nullptr || s->start == nullptr || s->end == nullptr) continue;
    VEC2D start = *s->start;
    VEC2D end = *s->end;
    transformPoint(&start, transform);
    transformPoint(&end, transform);
    IMGLine(image, start.x, start.y, end.x, end.y, start.color);
  }
}

void OBJ2DSetColor(OBJ2D* object, uint32_t color) {
  if (object == nullptr || object->points == nullptr) { OBJ2DError(); return; }
  object->color = color;
  void* const* points = object->points->items;
  for (int32_t i = 0; i < object->points->count; ++i) {
    if (points[i] != nullptr) static_cast<VEC2D*>(points[i])->color = color;
  }
}

// Radius pre-test, then the first pair of segments whose boxes meet.
int32_t OBJ2DCollide(const OBJ2D* a, const OBJ2D* b) {
  if (!whole(a) || !whole(b)) { OBJ2DError(); return 0; }
  if (a->points->count == 0 || b->points->count == 0) { OBJ2DError(); return 0; }
  if (OBJ2DNear(a, b) == 0) return 0;
  return BOX2DSegmentsMeet(a->segments, b->segments) ? 1 : 0;
}

// d <= ra + rb + ra * rb over squared radii and distance: deliberately looser than
// a circle test, since the segment boxes give the final answer.
int32_t OBJ2DNear(const OBJ2D* a, const OBJ2D* b) {
  if (!whole(a) || !whole(b)) { OBJ2DError(); return 0; }
  const VEC2D* pa = pointAt(a, a->farthest);
  const VEC2D* pb = pointAt(b, b->farthest);
  if (pa == nullptr || pb == nullptr) { OBJ2DError(); return 0; }
  const auto ra = static_cast<uint32_t>(distance2(pa, a->position));
  const auto rb = static_cast<uint32_t>(distance2(pb, b->position));
  const int32_t d = distance2(a->position, b->position);
  const auto bound = static_cast<int32_t>(ra + rb + ra * rb);
  return d <= bound ? 1 : 0;
}

void OBJ2DError() {
  velk::report(velk::Switch::Off, "OBJ2D error\n");
}
