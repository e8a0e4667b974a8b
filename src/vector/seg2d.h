// SEG2D: a straight segment between two owned VEC2D ends, the stroke of every wire
// object, glyph and curve. Drawn through IMGLine in the colour of its start.
#pragma once

#include <cstdint>

struct IMG;
struct VEC2D;

struct SEG2D {
  VEC2D* start;  // first end, owned; its colour is the segment's colour
  VEC2D* end;    // second end, owned
};

// Creates (0, 0)-(1, 1) with white ends; null when memory runs out.
SEG2D* SEG2DNew();
// Frees both ends and the record and nulls the caller's pointer.
void SEG2DFree(SEG2D** segment);
// Copies both ends (coordinates and colours) of source into destination.
void SEG2DCopy(const SEG2D* source, SEG2D* destination);
// Draws the segment into the image in the colour of its start.
void SEG2DDraw(const SEG2D* segment, IMG* image);
// Multiplies both ends by the factors.
void SEG2DMul(SEG2D* segment, const VEC2D* factors);
// Rotates both ends about (0, 0).
void SEG2DRotate(SEG2D* segment, int32_t angle);
// Adds the offset to both ends.
void SEG2DTranslate(SEG2D* segment, const VEC2D* offset);
// Returns 1 when the bounding boxes of the two segments meet (inclusive), else 0.
int32_t SEG2DBoxesMeet(const SEG2D* a, const SEG2D* b);
// Reports a misuse ("SEG2D error") when the module's error switch is on.
void SEG2DError();
