// Sine tones of a whole number of hertz. One period over one second of audio is
// computed once, from its first quarter by symmetry, into a table that is kept
// for the whole run; every tone after that is integer table lookups.

#include "audio/sound.h"

#include <cmath>
#include <cstdio>
#include <numbers>

#include "audio/sample.h"
#include "foundation/report.h"

namespace {

constexpr int32_t rate = 44100;          // values per second, one table period
constexpr int32_t quarter = rate / 4;    // 11025: index of the crest
constexpr int32_t half = rate / 2;       // 22050
constexpr double amplitude = 32767.0;
// Quarter turn in single precision (1.5707964), a little above pi/2: the crest
// comes out as 32766, never 32767.
constexpr double quarterTurn = static_cast<double>(static_cast<float>(std::numbers::pi / 2.0));

SAMPLE* table = nullptr;  // one period of the sine, built at the first tone

// Builds the table from sin over the first quarter; on failure there is no table
// and the next tone tries again.
void buildTable() {
  SAMPLE* t = SAMPLENew();
  if (t == nullptr) { SOUNDError(); return; }
  SAMPLESetLength(t, rate);
  if (t->length != rate) { SOUNDError(); SAMPLEFree(&t); return; }
  for (int32_t i = 0; i <= quarter; ++i) {
    const auto v = static_cast<int32_t>(std::sin(i * quarterTurn / quarter) * amplitude);
    SAMPLESet(t, i, v);
    SAMPLESet(t, half - i, v);
    SAMPLESet(t, half + i, -v);
    if (i > 0) SAMPLESet(t, rate - i, -v);  // index 44100 would lie past the end
  }
  table = t;
}

// The frequency as a table step in 0..44099. Sampled at 44100 Hz a tone of f and
// one of f + 44100 hertz are the same values, so any whole frequency reduces
// exactly, and the phase of the fill can never overflow.
int32_t tableStep(int32_t frequency) {
  const int32_t step = frequency % rate;
  return step < 0 ? step + rate : step;
}

}  // namespace

// Fills the sample's length with the tone; value i is table[(i * f) mod 44100].
// The table index is advanced directly: it is the 32768-scaled phase shifted
// right by 15, and the phase never has a fraction for a whole frequency.
void SOUNDSine(SAMPLE* sample, int32_t frequency) {
  if (sample == nullptr) { SOUNDError(); return; }
  if (table == nullptr) buildTable();
  int32_t* out = sample->samples;
  if (out == nullptr) return;  // no storage means length 0: nothing to fill
  if (table == nullptr) {
    for (int32_t i = 0; i < sample->length; ++i) out[i] = 0;
    return;
  }
  const int32_t* cycle = table->samples;
  const int32_t step = tableStep(frequency);
  int32_t index = 0;
  for (int32_t i = 0; i < sample->length; ++i) {
    out[i] = cycle[index];
    index += step;
    if (index >= rate) index -= rate;
  }
}

void SOUNDError() {
  velk::report(velk::Switch::Off, "SOUND Error.\n");
}
