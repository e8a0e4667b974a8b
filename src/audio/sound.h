// SOUND: pure sine tones of a whole number of hertz, read from a cached table that
// holds exactly one period over one second of audio (44100 values).
#pragma once

#include <cstdint>

struct SAMPLE;

// Overwrites values 0 to length - 1 of the sample with a sine of frequency hertz.
void SOUNDSine(SAMPLE* sample, int32_t frequency);
// Reports a misuse ("SOUND Error.") when the module's error switch is on.
void SOUNDError();
