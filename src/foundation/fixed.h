// 16.16 fixed-point values: the star positions and speeds and the curve phases. A
// whole number becomes one by a shift taken in uint32_t, so that it wraps as the
// show's other integers do; the whole part is the arithmetic right shift, which
// rounds towards minus infinity.
#pragma once

#include <cstdint>

inline constexpr int32_t FIXEDOne = 0x10000;

inline constexpr int32_t FIXEDFrom(int32_t whole) {
  return static_cast<int32_t>(static_cast<uint32_t>(whole) << 16);
}

inline constexpr int32_t FIXEDWhole(int32_t value) { return value >> 16; }
