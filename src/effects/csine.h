// CSINE: an animated curve of points around the image centre; the distance from
// the centre swings with one sine wave while the direction turns with a second.
// Phases, speeds and steps are 16.16 fixed point in sine-table steps.
#pragma once

#include <cstdint>

struct IMG;
struct LIST;

struct CSINE {
  int32_t x;                // centre offset from the middle of the width
  int32_t y;                // centre offset from the middle of the height
  int32_t width;            // the centre is at width >> 1 (plus x)
  int32_t height;           // the centre is at height >> 1 (plus y)
  int32_t radiusPhase;      // 16.16 phase of the radius wave at point 0
  int32_t radiusSpeed;      // 16.16, added to radiusPhase every frame
  int32_t radiusAmplitude;  // amplitude of the radius wave
  int32_t radiusStep;       // 16.16 radius-wave phase difference between points
  uint32_t color;           // colour of the curve
  int32_t anglePhase;       // 16.16 direction of point 0
  int32_t angleSpeed;       // 16.16, added to anglePhase every frame
  int32_t radius;           // base radius
  int32_t angleStep;        // 16.16 direction difference between points
  LIST* segments;           // one owned SEG2D per point
};

// Creates a curve with the start values and 64 segments; null when memory runs out.
CSINE* CSINENew();
// Frees the segments and the record and nulls the caller's pointer.
void CSINEFree(CSINE** curve);
// Draws new random settings and a new random number of segments (ten draws).
void CSINERandomize(CSINE* curve);
// Replaces the segments by count new white (0, 0)-(1, 1) segments.
void CSINESetCount(CSINE* curve, int32_t count);
// Sets the colour and that of both ends of every segment.
void CSINESetColor(CSINE* curve, uint32_t color);
// One frame: advances both phases and recomputes every point.
void CSINEUpdate(CSINE* curve);
// Draws the polyline, last segment first.
void CSINEDrawCurve(CSINE* curve, IMG* image);
// Draws spokes from the image centre to the points, last segment first.
void CSINEDrawRadials(CSINE* curve, IMG* image);
// Frees every segment and the list.
void CSINEFreeSegments(CSINE* curve);
// Reports a misuse ("CSINE error") when the module's error switch is on.
void CSINEError();
