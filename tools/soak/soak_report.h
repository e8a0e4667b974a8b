// The soak's report: one line per scene run, the totals and the verdict.
#pragma once

#include "soak_runs.h"

// One line per run: the figures at its last frame, what its set-up made, and what
// its frame loop did: frames whose figures moved, allocations per frame, and the most
// blocks made by its frames and still alive at the end of one.
void SOAKPrintRun(const Run& run, bool cut);
// Prints the last run, the totals and the verdict; exits with status 1 on growth.
void SOAKReport();
