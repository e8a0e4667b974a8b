// velk7130: the program entry. The two programs are built from this file with
// different video-mode flags (full screen or windowed); everything else is shared.

#include <cstdlib>

#include <SDL.h>

#include "show/demo.h"
#include "platform/sdldpy.h"

const uint32_t SDLDPYVideoFlags = VELK_VIDEO_FLAGS;

// The show's entry as SDL expects it; the arguments are not used.
extern "C" int SDL_main(int, char**) {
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
  return SDL_main(argc, argv);
}
