// OBJ2D: a wire object, straight segments in a local 0..15 grid plus a transform
// (integer scale per axis, rotation, position). The point list refers to the very
// end vectors the segments own. Text fields are shared between an object and its
// copies; they belong to the object the shape text parser made.
#pragma once

#include <cstdint>

struct BOX2D;
struct IMG;
struct LIST;
struct SEG2D;
struct VEC2D;

struct OBJ2D {
  char* name;        // from the shape text, or null; informational
  char* version;     // from the shape text, or null
  char* author;      // from the shape text, or null
  char* type;        // from the shape text, or null
  VEC2D* position;   // added after scaling and rotating, owned
  VEC2D* scale;      // integer factors per axis, owned
  int32_t angle;     // rotation in 1/1024 turns
  uint32_t color;    // last colour set with OBJ2DSetColor
  int32_t farthest;  // index in points of the point that stands for the radius, or -1
  LIST* points;      // the two ends of every segment, in segment order, owned list
  LIST* segments;    // the strokes, owned SEG2Ds
};

// Creates an empty object at (0, 0), scale (1, 1), angle 0, farthest -1.
OBJ2D* OBJ2DNew();
// Frees vectors, segments and lists (not the shared texts) and nulls the caller's pointer.
void OBJ2DFree(OBJ2D** object);
// Frees a list of parsed objects, their texts included, and nulls the caller's pointer.
void OBJ2DFreeParsed(LIST** objects);
// Takes the segment over and appends it; its end may become the farthest point.
void OBJ2DAddSegment(OBJ2D* object, SEG2D* segment);
// 1 when point index is farther from the origin than the farthest point (or none is set).
int32_t OBJ2DIsFarther(const OBJ2D* object, int32_t index);
// Copies points, transform, colour, texts and farthest into an object of as many points.
void OBJ2DCopy(const OBJ2D* source, OBJ2D* destination);
// Returns a new object of the same shape as source; null on failure.
OBJ2D* OBJ2DClone(const OBJ2D* source);
// Scales, rotates and moves the object's own points for good.
void OBJ2DTransform(OBJ2D* object);
// Writes count points (x[i], y[i]), scaled, rotated and moved as OBJ2DTransform moves
// the object's own, to (toX[i], toY[i]); the object is unchanged.
void OBJ2DTransformXY(const OBJ2D* object, const int32_t* x, const int32_t* y, int32_t* toX, int32_t* toY, int32_t count);
// OBJ2DTransformXY of 2 count points, then BOX2DStrokes of the count strokes from
// (toX[k], toY[k]) to (toX[count + k], toY[count + k]): each stroke's box edge by
// edge into edges (count lefts, then count tops, rights and bottoms), and the box
// around them all returned.
BOX2D OBJ2DTransformStrokes(const OBJ2D* object, const int32_t* x, const int32_t* y, int32_t* toX, int32_t* toY, int32_t count,
                            int32_t* edges);
// Draws every segment as stored, last segment first.
void OBJ2DDraw(const OBJ2D* object, IMG* image);
// Draws every segment scaled, rotated and moved, leaving the object unchanged.
void OBJ2DDrawTransformed(const OBJ2D* object, IMG* image);
// Sets the object's colour and that of every point.
void OBJ2DSetColor(OBJ2D* object, uint32_t color);
// 1 when the two objects touch: the radius pre-test, then segment bounding boxes.
int32_t OBJ2DCollide(const OBJ2D* a, const OBJ2D* b);
// The radius pre-test of OBJ2DCollide.
int32_t OBJ2DNear(const OBJ2D* a, const OBJ2D* b);
// The bound of that pre-test: the squared distance at most ra + rb + ra rb over
// the squared radii, wrapping in 32 bits; deliberately looser than a circle test,
// since the segment boxes give the final answer.
inline bool OBJ2DWithinReach(uint32_t radius2A, uint32_t radius2B, int32_t distance2) {
  return distance2 <= static_cast<int32_t>(radius2A + radius2B + radius2A * radius2B);
}
// True when the object and everything a transform or a copy reads exist.
inline bool OBJ2DWhole(const OBJ2D* object) {
  return object != nullptr && object->points != nullptr && object->segments != nullptr &&
         object->position != nullptr && object->scale != nullptr;
}
// Reports a misuse ("OBJ2D error") when the module's error switch is on.
void OBJ2DError();
