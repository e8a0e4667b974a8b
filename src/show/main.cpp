// velk7130: the program entry. The two programs are built from this file with
// different video-mode flags (full screen or windowed); everything else is shared.

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <SDL.h>

#include "show/demo.h"
#include "platform/sdldpy.h"

#ifndef VELK_FULL_SCREEN
#define VELK_FULL_SCREEN 0
#endif

namespace {

// With no display to reach, SDL falls back to a driver that shows nothing, and the
// show would run unseen until killed. A driver the user asked for is left alone.
bool onlyInvisibleDisplay() {
  const char* asked = std::getenv("SDL_VIDEODRIVER");
  if (asked != nullptr && *asked != '\0') return false;
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) < 0) return false;  // the show reports it
  char name[32] = "";
  if (SDL_VideoDriverName(name, sizeof name) == nullptr) return false;
  return std::strcmp(name, "offscreen") == 0 || std::strcmp(name, "dummy") == 0;
}

// Says which display could not be reached, or that none was named.
void reportNoDisplay() {
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  const bool named = (x11 != nullptr && *x11 != '\0') || (wayland != nullptr && *wayland != '\0');
  if (!named) {
    std::fputs("velk7130: cannot start: no display (DISPLAY and WAYLAND_DISPLAY are not set)\n", stderr);
    return;
  }
  std::fprintf(stderr, "velk7130: cannot start: no display (cannot reach DISPLAY=%s, WAYLAND_DISPLAY=%s)\n",
               x11 != nullptr ? x11 : "", wayland != nullptr ? wayland : "");
}

}  // namespace

// The show's entry as SDL expects it; the arguments are not used.
extern "C" int SDL_main(int, char**) {
  SDLDPYSetFullScreen(VELK_FULL_SCREEN != 0);
  DemoInit();
  DemoRun(DemoScene::Words);
}

// Does what SDL's start-up code does where the platform's SDL does not call
// SDL_main itself.
int main(int argc, char** argv) {
  // Crisp pixels when the 256 x 256 picture is scaled to a full screen, and letters
  // that follow the keyboard layout; the user's own settings win.
  setenv("SDL12COMPAT_SCALE_METHOD", "nearest", 0);
  setenv("SDL12COMPAT_USE_KEYBOARD_LAYOUT", "1", 0);
  SDL_Init(SDL_INIT_NOPARACHUTE);
  std::atexit(SDL_Quit);
  if (onlyInvisibleDisplay()) {
    reportNoDisplay();
    return 1;
  }
  return SDL_main(argc, argv);
}
