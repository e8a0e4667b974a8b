// SAMPLE: a resizable buffer of signed 32-bit values with the arithmetic the audio
// needs (access, clear, add, power-of-two scaling, rotation, range copy). Audio runs
// at 44100 values per second; the show also keeps its colour table in one.
#pragma once

#include <cstdint>

struct SAMPLE {
  int32_t length;    // values in use, 0 <= length <= capacity
  int32_t capacity;  // values the storage holds; 32 at creation
  int32_t* samples;  // the storage, owned, always allocated zero-filled
};

// Creates an empty sample with storage for 32 values; null when memory runs out.
SAMPLE* SAMPLENew();
// Frees the storage and the record and nulls the caller's pointer.
void SAMPLEFree(SAMPLE** sample);
// Replaces the storage by zero-filled storage of capacity values, keeping the first length.
void SAMPLEReserve(SAMPLE* sample, int32_t capacity);
// Sets the length, reserving exactly length values first when it exceeds the capacity.
void SAMPLESetLength(SAMPLE* sample, int32_t length);
// Returns the value at index, or 0 outside 0..length-1.
int32_t SAMPLEGet(const SAMPLE* sample, int32_t index);
// Writes the value at index when it lies inside 0..length-1.
void SAMPLESet(SAMPLE* sample, int32_t index, int32_t value);
// Sets values 0 to length - 1 to 0.
void SAMPLEClear(SAMPLE* sample);
// Adds source into destination over the shorter of the two lengths (wrapping, no clipping).
void SAMPLEAdd(SAMPLE* destination, const SAMPLE* source);
// Shifts every value left by shift modulo 32; a shift above 32 is refused.
void SAMPLEShiftLeft(SAMPLE* sample, int32_t shift);
// Shifts every value right arithmetically by shift modulo 32; a shift above 32 is refused.
void SAMPLEShiftRight(SAMPLE* sample, int32_t shift);
// Moves every value amount places towards the end, the last ones wrapping to the front.
void SAMPLERotate(SAMPLE* sample, int32_t amount);
// Copies count values from source at sourceStart into destination at destinationStart.
void SAMPLECopyRange(const SAMPLE* source, SAMPLE* destination, int32_t count,
                     int32_t sourceStart, int32_t destinationStart);
// Reports a misuse ("SAMPLE error") when the module's error switch is on.
void SAMPLEError();
