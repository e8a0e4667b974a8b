// The sine table: 1024 signed 16-bit values, peak 32766, the system's only
// trigonometry, read through SINESin and SINECos.
#pragma once

#include <array>
#include <cstdint>

inline constexpr int32_t SINECount = 1024;
inline constexpr int32_t SINEMask = 1023;

// Sine of index * 2 pi / 1024 scaled to 32766; the falling half is the rising half
// mirrored, so from entry 256 on each value is the exact one of the entry before it.
// Filled before any constructor of the program's own runs; read-only from then on.
extern const std::array<int16_t, SINECount>& SINETable;

// The sine and cosine of an angle in 1/1024 turns; only its low ten bits count. The
// cosine is the sine a quarter turn on.
inline int32_t SINESin(int32_t angle) {
  return SINETable[static_cast<uint32_t>(angle) & SINEMask];
}
inline int32_t SINECos(int32_t angle) {
  return SINETable[(static_cast<uint32_t>(angle) + SINECount / 4) & SINEMask];
}
