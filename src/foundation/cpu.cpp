// CPU: the processor's feature bits from cpuid and the register state the system
// saves from xgetbv, read directly (the compiler's own feature test brings in
// several kilobytes of tables).

#include "foundation/cpu.h"

#include <cstdint>
#include <cstdlib>

#if defined(__x86_64__) && defined(__GNUC__)
#include <cpuid.h>
#endif

namespace {

struct Features {
  bool avx2;
  bool avx512bw;
};

#if defined(__x86_64__) && defined(__GNUC__)
// The register state the system saves on a switch (XCR0).
uint64_t savedState() {
  uint32_t low = 0;
  uint32_t high = 0;
  __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  return (uint64_t{high} << 32) | low;
}

Features probe() {
  Features none{false, false};
  if (std::getenv("VELK_NO_WIDE") != nullptr) return none;
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (__get_cpuid(1, &a, &b, &c, &d) == 0) return none;
  const bool osxsave = (c & (1u << 27)) != 0;
  const bool avx = (c & (1u << 28)) != 0;
  if (!osxsave || !avx) return none;
  const uint64_t state = savedState();
  const bool ymm = (state & 0x6) == 0x6;     // SSE and AVX state
  const bool zmm = (state & 0xE6) == 0xE6;   // and the mask and upper ZMM state
  if (__get_cpuid_count(7, 0, &a, &b, &c, &d) == 0) return none;
  const bool avx2 = ymm && (b & (1u << 5)) != 0;
  const bool avx512 = zmm && (b & (1u << 16)) != 0 && (b & (1u << 30)) != 0;
  return Features{avx2, avx512};
}
#else
Features probe() { return Features{false, false}; }
#endif

// Asked once, before main, so that a question in a frame is one load.
const Features found = probe();

}  // namespace

bool CPUHasAVX2() { return found.avx2; }

bool CPUHasAVX512BW() { return found.avx512bw; }
