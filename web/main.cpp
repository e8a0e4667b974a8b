// velk7130 in a web page: the program entry of the browser build. The page calls
// main once the visitor has clicked or pressed a key, so that sound may start;
// "--scene NAME" starts the cycle at a scene and "--virtual-clock" runs the show on
// the test mode's clock.

#include <cstdio>
#include <cstring>
#include <iterator>

#include <SDL.h>

#include "show/controls.h"
#include "show/cycle.h"
#include "show/demo.h"
#include "web/webclock.h"
#include "web/webpage.h"

namespace {

// The scene of a name, or false.
bool sceneOf(const char* name, DemoScene& scene) {
  for (size_t i = 0; i < std::size(SceneNames); ++i) {
    if (std::strcmp(name, SceneNames[i]) != 0) continue;
    scene = static_cast<DemoScene>(i);
    return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  WEBPageStart();
  DemoScene first = DemoScene::Words;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--virtual-clock") == 0) {
      WEBClockUseVirtual();
    } else if (std::strcmp(argv[i], "--scene") == 0 && i + 1 < argc) {
      if (!sceneOf(argv[++i], first)) {
        std::fprintf(stderr, "velk7130: cannot start: there is no scene '%s'\n", argv[i]);
        return 2;
      }
    } else {
      std::fprintf(stderr, "velk7130: cannot start: unknown setting '%s'\n", argv[i]);
      return 2;
    }
  }
  SDL_Init(SDL_INIT_NOPARACHUTE);
  DemoInit();
  WEBPageShowStarted();
  DemoRun(first);
}
