// Samples: resizable buffers of signed 32-bit values with the integer arithmetic
// the audio mixes with. Storage is always zero-filled when allocated and is kept
// when a sample is shortened. Sums wrap in 32 bits; nothing is ever clipped.

#include "audio/sample.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "foundation/report.h"

namespace {

constexpr int32_t initialCapacity = 32;
constexpr int32_t maxShift = 32;

// True for a sample that has storage to work on.
bool usable(const SAMPLE* sample) { return sample != nullptr && sample->samples != nullptr; }

// True for a shift count the shifts accept: 0 to 32, where 32 means 0.
bool validShift(int32_t shift) { return shift >= 0 && shift <= maxShift; }

// True when count values from start lie inside the sample's length.
bool rangeFits(const SAMPLE* sample, int32_t start, int32_t count) {
  return start >= 0 && static_cast<int64_t>(start) + count <= sample->length;
}

}  // namespace

// Creates an empty sample with 32 zeros of storage; without its storage it still
// returns the record, and the first SAMPLESetLength allocates.
SAMPLE* SAMPLENew() {
  auto* sample = static_cast<SAMPLE*>(std::calloc(1, sizeof(SAMPLE)));
  if (sample == nullptr) { SAMPLEError(); return nullptr; }
  SAMPLEReserve(sample, initialCapacity);
  return sample;
}

void SAMPLEFree(SAMPLE** sample) {
  if (sample == nullptr || *sample == nullptr) { SAMPLEError(); return; }
  std::free((*sample)->samples);
  std::free(*sample);
  *sample = nullptr;
}

// Moves the first length values (cut to the new capacity) into new zeroed storage.
void SAMPLEReserve(SAMPLE* sample, int32_t capacity) {
  if (sample == nullptr) { SAMPLEError(); return; }
  if (capacity < 1) { SAMPLEError(); return; }
  auto* storage = static_cast<int32_t*>(std::calloc(static_cast<size_t>(capacity), sizeof(int32_t)));
  if (storage == nullptr) { SAMPLEError(); return; }
  const int32_t kept = std::min(sample->length, capacity);
  if (sample->samples != nullptr) std::copy_n(sample->samples, kept, storage);
  std::free(sample->samples);
  sample->samples = storage;
  sample->capacity = capacity;
  sample->length = kept;
}

// Sets the length, growing the storage to exactly length when it is too small.
void SAMPLESetLength(SAMPLE* sample, int32_t length) {
  if (sample == nullptr) { SAMPLEError(); return; }
  if (length < 0) { SAMPLEError(); return; }
  if (length > sample->capacity) SAMPLEReserve(sample, length);
  if (length > sample->capacity) return;
  sample->length = length;
}

// Returns the value at index, 0 outside the length: reading past a sound is silence.
int32_t SAMPLEGet(const SAMPLE* sample, int32_t index) {
  if (!usable(sample)) { SAMPLEError(); return 0; }
  if (index < 0 || index >= sample->length) { SAMPLEError(); return 0; }
  return sample->samples[index];
}

void SAMPLESet(SAMPLE* sample, int32_t index, int32_t value) {
  if (!usable(sample)) { SAMPLEError(); return; }
  if (index < 0 || index >= sample->length) { SAMPLEError(); return; }
  sample->samples[index] = value;
}

// Zeroes the values in use.
void SAMPLEClear(SAMPLE* sample) {
  if (!usable(sample)) { SAMPLEError(); return; }
  for (int32_t i = sample->length - 1; i >= 0; --i) sample->samples[i] = 0;
}

// destination += source over the shorter length, wrapping in 32 bits.
void SAMPLEAdd(SAMPLE* destination, const SAMPLE* source) {
  if (!usable(destination) || !usable(source)) { SAMPLEError(); return; }
  const int32_t count = std::min(destination->length, source->length);
  int32_t* d = destination->samples;
  const int32_t* s = source->samples;
  for (int32_t i = count - 1; i >= 0; --i)
    d[i] = static_cast<int32_t>(static_cast<uint32_t>(d[i]) + static_cast<uint32_t>(s[i]));
}

// Multiplies by 2^(shift mod 32), wrapping: the bits are shifted as unsigned.
void SAMPLEShiftLeft(SAMPLE* sample, int32_t shift) {
  if (!usable(sample)) { SAMPLEError(); return; }
  if (!validShift(shift)) { SAMPLEError(); return; }
  const int32_t places = shift % maxShift;
  int32_t* v = sample->samples;
  for (int32_t i = sample->length - 1; i >= 0; --i)
    v[i] = static_cast<int32_t>(static_cast<uint32_t>(v[i]) << places);
}

// Divides by 2^(shift mod 32) rounding towards minus infinity (arithmetic shift):
// the volume control, each place halving the amplitude.
void SAMPLEShiftRight(SAMPLE* sample, int32_t shift) {
  if (!usable(sample)) { SAMPLEError(); return; }
  if (!validShift(shift)) { SAMPLEError(); return; }
  const int32_t places = shift % maxShift;
  int32_t* v = sample->samples;
  for (int32_t i = sample->length - 1; i >= 0; --i) v[i] >>= places;
}

// new[i] = old[(i - amount) mod length], in place: the last amount values come
// to the front. An empty sample has no rotation and a negative amount is refused.
void SAMPLERotate(SAMPLE* sample, int32_t amount) {
  if (!usable(sample)) { SAMPLEError(); return; }
  if (sample->length < 1) { SAMPLEError(); return; }
  if (amount < 0) { SAMPLEError(); return; }
  const int32_t shift = amount % sample->length;
  int32_t* v = sample->samples;
  std::rotate(v, v + (sample->length - shift), v + sample->length);
}

// Copies a range; within one sample a destination that starts inside the source
// range is copied from the end backwards so that the overlap reads old values.
void SAMPLECopyRange(const SAMPLE* source, SAMPLE* destination, int32_t count,
                     int32_t sourceStart, int32_t destinationStart) {
  if (!usable(source) || !usable(destination)) { SAMPLEError(); return; }
  if (!rangeFits(source, sourceStart, count)) { SAMPLEError(); return; }
  if (!rangeFits(destination, destinationStart, count)) { SAMPLEError(); return; }
  if (count <= 0) return;
  const int32_t* s = source->samples + sourceStart;
  int32_t* d = destination->samples + destinationStart;
  const bool backwards = source == destination && destinationStart > sourceStart &&
                         destinationStart < static_cast<int64_t>(sourceStart) + count;
  if (backwards) {
    for (int32_t i = count - 1; i >= 0; --i) d[i] = s[i];
  } else {
    for (int32_t i = 0; i < count; ++i) d[i] = s[i];
  }
}

void SAMPLEError() {
  velk::report(velk::Switch::Off, "SAMPLE error\n");
}
