// The show's one random generator: a 32-bit linear congruential state shared by
// every module, used on the main thread only. It lives in its own namespace so that
// it can never be confused with the C library's generator of the same names.
#pragma once

#include <cstdint>

namespace velk {

// Sets the generator state to the seed.
void srand(uint32_t seed);

// Steps the state (s = s * 214013 + 2531011 mod 2^32) and returns (s >> 16) & 0x7FFF.
int32_t rand();

}  // namespace velk
