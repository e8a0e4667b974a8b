// The show's random generator. With the fixed seed the whole show is the same on
// every run until a key changes its course.

#include "foundation/random.h"

namespace velk {
namespace {

uint32_t state = 1;  // the state before the first seeding

}  // namespace

// Sets the generator state to the seed.
void srand(uint32_t seed) { state = seed; }

// Steps the state and returns its bits 16 to 30.
int32_t rand() {
  state = state * 214013u + 2531011u;
  return static_cast<int32_t>((state >> 16) & 0x7FFFu);
}

}  // namespace velk
