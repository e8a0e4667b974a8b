// The sine table: 1024 signed 16-bit values, peak 32766, the system's only
// trigonometry. Index with (i & SINEMask); the cosine of i is entry (i + 256) & SINEMask.
#pragma once

#include <array>
#include <cstdint>

inline constexpr int32_t SINECount = 1024;
inline constexpr int32_t SINEMask = 1023;

// Sine of index * 2 pi / 1024 scaled to 32766; the falling half is the rising half
// mirrored, so from entry 256 on each value is the exact one of the entry before it.
extern const std::array<int16_t, SINECount> SINETable;
