// The endless scene cycle, the top of the show: it runs the scenes, which run the
// frame tail, which reaches the key commands of start-up's module.
#pragma once

#include "show/demo.h"

// Runs one pass of the cycle from the given scene on: words, objects, scrollers,
// then each rare scene when its draw hits 1 in 512 (at once when the pass starts there).
void DemoCycle(DemoScene from);
// Runs the scene cycle for ever, starting at the given scene.
[[noreturn]] void DemoRun(DemoScene first);
