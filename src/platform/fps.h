// FPS: the frame-rate counter. Counts frames, paces them to the target rate by
// sleeping a carried-over delay budget, and measures the frames of the last second.
// Module state only, main thread only; time comes from SDL_GetTicks and SDL_Delay.
#pragma once

#include <cstdint>

// The clock in microseconds (SDL_GetTicks() * 1000, wrapping modulo 2^32).
uint32_t FPSNow();
// Counts the frame, measures the elapsed time and returns the frames-per-second figure.
int32_t FPSTick();
// Updates the delay budget from the last elapsed time and sleeps it.
void FPSWait();

// Frames ticked since start.
int32_t FPSFrameCount();
// Frames of the last completed one-second window.
int32_t FPSFigure();
// The wanted rate in frames per second.
int32_t FPSTargetRate();
// Sets the wanted rate (keys 5 and 6); takes effect at the next tick.
void FPSSetTargetRate(int32_t rate);
// The sleep carried from frame to frame, in microseconds.
int32_t FPSDelayBudget();
// Returns every variable to its start value (for tests).
void FPSReset();
