// Wrapping 32-bit arithmetic on signed values. The show's integers wrap modulo 2^32
// where they overflow; signed overflow is undefined in C++, so sums, differences and
// products are taken in uint32_t and converted back once.
#pragma once

#include <cstdint>

inline constexpr int32_t WRAPAdd(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

inline constexpr int32_t WRAPSub(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

inline constexpr int32_t WRAPMul(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}
