// The sine table, built from its first quarter (data/sine.txt:
// round(32767 sin(pi i / 512)) as single precision evaluates it, i = 0..255) while
// the program starts, so the file holds only that quarter.

#include "foundation/sine.h"

#include <array>

namespace {

constexpr std::array<int16_t, 256> quarter = {
#include "sine.txt"
};

std::array<int16_t, SINECount> table;

// Second quarter mirrors the first (t[256 + j] = t[255 - j]), so the peak is held
// for two entries; the second half is the first negated. The earliest priority a
// program may take runs this before every constructor of its own.
__attribute__((constructor(101))) void build() {
  for (int i = 0; i < 256; ++i) table[i] = quarter[i];
  for (int j = 0; j < 256; ++j) table[256 + j] = quarter[255 - j];
  for (int i = 0; i < 512; ++i) table[512 + i] = static_cast<int16_t>(-table[i]);
}

}  // namespace

const std::array<int16_t, SINECount>& SINETable = table;
