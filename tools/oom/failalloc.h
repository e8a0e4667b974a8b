// An allocation-failure injector for the memory-failure driver: every allocation of
// the program's own code (the C allocation functions, linked through the linker's
// --wrap, and every operator new) is counted, and the chosen one fails, or every one
// from it on, as when memory runs out.
#pragma once

#include <cstdint>

namespace failalloc {

// Fails allocation n (counted from 1 after this call), and with `onward` also every
// later one; n = 0 fails none. Restarts the count.
void Arm(uint64_t n, bool onward);
// Allocations made since the last Arm.
uint64_t Count();
// Allocations that failed since the last Arm.
uint64_t Failed();
// Records the count where the show's start-up begins (true) or ends (false).
void MarkStartUp(bool begin);

}  // namespace failalloc
