// LSTARS: a field of stars drawn as short streaks. All stars share one speed and one
// colour; positions are 16.16 fixed point and re-enter at the opposite edge once
// their whole streak has left the area.
#pragma once

#include <cstdint>

struct IMG;

struct LSTARS {
  int32_t width;   // width of the star area in pixels
  int32_t height;  // height of the star area in pixels
  int32_t speedX;  // 16.16 horizontal movement per frame
  int32_t speedY;  // 16.16 vertical movement per frame, positive downwards
  uint32_t color;  // colour of every star
  int32_t count;   // number of stars
  int32_t* stars;  // owned, 2 * count values: x, y of each star in 16.16
};

// Creates a 256 x 256 field of 16 white stars falling 1 pixel per frame.
LSTARS* LSTARSNew();
// Frees the stars and the record and nulls the caller's pointer.
void LSTARSFree(LSTARS** field);
// Replaces the stars by count new ones scattered over the area; count below 1 is refused.
void LSTARSSetCount(LSTARS* field, int32_t count);
// Puts every star, last to first, at a random whole-pixel position in the area.
void LSTARSScatter(LSTARS* field);
// Puts star index at a random whole-pixel position (x drawn before y).
void LSTARSScatterOne(LSTARS* field, int32_t index);
// One frame of movement with the wrap at the streak margins.
void LSTARSMove(LSTARS* field);
// Takes the image's size as the area and draws every star as a streak.
void LSTARSDraw(LSTARS* field, IMG* image);
// Reports a misuse ("LSTARS error") when the module's error switch is on.
void LSTARSError();
