// The sine table, built at compile time from its first quarter (data/sine.txt:
// round(32767 sin(pi i / 512)) as single precision evaluates it, i = 0..255).

#include "foundation/sine.h"

#include <array>

namespace {

constexpr std::array<int16_t, 256> quarter = {
#include "sine.txt"
};

// Second quarter mirrors the first (t[256 + j] = t[255 - j]), so the peak is held
// for two entries; the second half is the first negated.
constexpr std::array<int16_t, SINECount> build() {
  std::array<int16_t, SINECount> t{};
  for (int i = 0; i < 256; ++i) t[i] = quarter[i];
  for (int j = 0; j < 256; ++j) t[256 + j] = quarter[255 - j];
  for (int i = 0; i < 512; ++i) t[512 + i] = static_cast<int16_t>(-t[i]);
  return t;
}

}  // namespace

constinit const std::array<int16_t, SINECount> SINETable = build();
static_assert(SINETable.size() == 1024);
