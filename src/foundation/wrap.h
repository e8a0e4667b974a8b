// Wrapping 32-bit arithmetic on signed values, and the remainder that wraps a position
// into a range. The show's integers wrap modulo 2^32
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

// x mod n in 0..n-1 for a positive n, where C++'s remainder keeps the sign of x: a
// negative remainder is lifted by n. Taken in 64 bits, so that a sum of two 32-bit
// values fits and an n of -1 cannot overflow.
inline constexpr int32_t WRAPMod(int64_t x, int32_t n) {
  const int64_t r = x % n;
  return static_cast<int32_t>(r < 0 ? r + n : r);
}
