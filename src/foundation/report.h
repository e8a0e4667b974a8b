// Misuse reports: every module answers a call it refuses (a null argument, an index
// or size out of range, memory that ran out) through its Error function, which
// prints the module's one report line on standard output when the module's switch
// is on. The show builds with every switch off except VEC2D's; the tests build the
// library once more with VELK_REPORT_ALL=1, which turns every switch on, so that
// each report can be seen.
#pragma once

#include <cstdio>

#ifndef VELK_REPORT_ALL
#define VELK_REPORT_ALL 0
#endif

namespace velk {

// A module's error switch in the show's own build.
enum class Switch : bool { Off = false, On = true };

// Prints the report line when the module's switch or VELK_REPORT_ALL is on.
inline void report(Switch inShow, const char* line) {
  if (inShow == Switch::On || VELK_REPORT_ALL) std::fputs(line, stdout);
}

}  // namespace velk
