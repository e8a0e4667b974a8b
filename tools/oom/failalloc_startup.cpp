// Marks where the show's start-up begins and ends inside a whole program run under
// the injector: the program's call of DemoInit is routed here by the linker
// (--wrap), so that a sweep over the program can leave start-up to velk7130-oom.

#include "failalloc.h"

extern "C" void __real__Z8DemoInitv();

extern "C" void __wrap__Z8DemoInitv() {
  failalloc::MarkStartUp(true);
  __real__Z8DemoInitv();
  failalloc::MarkStartUp(false);
}
