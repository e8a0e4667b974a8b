// velk7130: the program entry. The two programs are built from this file with
// different video-mode flags (full screen or windowed); everything else is shared.

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <SDL.h>

#include "platform/sdldpy.h"
#include "platform/sdlkbd.h"
#include "platform/sdlnative.h"
#include "show/builtin.h"
#include "show/cycle.h"
#include "show/demo.h"

#ifndef VELK_FULL_SCREEN
#define VELK_FULL_SCREEN 0
#endif
#ifndef VELK_VERSION
#define VELK_VERSION "unknown"
#endif

namespace {

constexpr const char* programName = VELK_FULL_SCREEN != 0 ? "velk7130" : "velk7130w";

// Set once start-up is done and the first key poll is near: from then on a quit
// signal is a quit request, before it the signal's own action ends the process.
std::atomic<bool> showRunning{false};
static_assert(std::atomic<bool>::is_always_lock_free);

// SIGINT and SIGTERM. SDL's own handlers would turn them into a quit event, but one
// that arrives while the video mode is being set is swallowed there; installed
// first, this handler keeps SDL from installing its own.
void onQuitSignal(int signal) {
  if (showRunning.load()) {
    SDLKBDRequestQuit();
    return;
  }
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

void catchQuitSignals() {
  struct sigaction action = {};
  action.sa_handler = onQuitSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

// With no display to reach, SDL falls back to a driver that shows nothing, and the
// show would run unseen until killed. A driver the user asked for is left alone.
bool onlyInvisibleDisplay() {
  const char* asked = std::getenv("SDL_VIDEODRIVER");
  if (asked != nullptr && *asked != '\0') return false;
  SDLNATIVEQuietWayland();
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
  SDLNATIVEQuietSound(true);
  DemoInit();
  SDLNATIVEQuietSound(false);
  SDLNATIVECatchLostDisplay();  // again, in case the video mode replaced it
  if (VELK_FULL_SCREEN != 0) SDLNATIVEFillScreen();
  // SDL's queue holds 128 events; with only presses and the close request kept in it,
  // 128 keys pressed while the show cannot poll (stopped, or busy) all act.
  for (int type = SDL_NOEVENT + 1; type < SDL_NUMEVENTS; ++type) {
    if (type != SDL_KEYDOWN && type != SDL_QUIT) SDL_EventState(static_cast<Uint8>(type), SDL_IGNORE);
  }
  showRunning.store(true);
  DemoRun(DemoScene::Words);
}

// --help: what the program does, its keys (the key table's help) and the environment
// variables it honours, for a reader who has not started it yet.
void printHelp() {
  std::printf(
      "Usage: %s [--help | --version]\n"
      "Plays the show %s until a quit key; any other argument is ignored.\n\n"
      "Keys (all others do nothing):\n%s\n"
      "Environment:\n"
      "  DISPLAY, WAYLAND_DISPLAY    the display to show on; with none to reach, the\n"
      "                              program says so and exits 1\n"
      "  SDL_VIDEODRIVER=NAME        SDL's video driver, used as asked (dummy too)\n"
      "  SDL_AUDIODRIVER=NAME        SDL's sound driver (pulseaudio, alsa, dummy, ...)\n"
      "  SDL12COMPAT_WINDOW_SCALING=N  the window N times as large, crisp (SDL 1.2 over\n"
      "                              SDL 2)\n"
      "  SDL12COMPAT_SCALE_METHOD=linear  smooth pixels where the picture is scaled\n",
      programName, VELK_FULL_SCREEN != 0 ? "full screen" : "in a window", BUILTINKeyHelp);
}

// --help and --version as the first argument answer and exit, before SDL opens
// anything; true when the argument was one of them.
bool answered(const char* argument, int& status) {
  if (std::strcmp(argument, "--help") == 0) printHelp();
  else if (std::strcmp(argument, "--version") == 0) std::printf("%s " VELK_VERSION "\n", programName);
  else return false;
  status = std::fflush(stdout) == 0 ? 0 : 1;
  if (status != 0) std::fputs("velk7130: cannot write to standard output\n", stderr);
  return true;
}

// Does what SDL's start-up code does where the platform's SDL does not call
// SDL_main itself.
int main(int argc, char** argv) {
  int status = 0;
  if (argc > 1 && answered(argv[1], status)) return status;
  catchQuitSignals();
  // Crisp pixels when the 256 x 256 picture is scaled to a full screen, and letters
  // that follow the keyboard layout; the user's own settings win.
  setenv("SDL12COMPAT_SCALE_METHOD", "nearest", 0);
  setenv("SDL12COMPAT_USE_KEYBOARD_LAYOUT", "1", 0);
  // The window shows the picture at its own size, so SDL's software present is one
  // copy into the window; its GL present would upload a texture and run a
  // rasterizer (threads of its own, on a software GL) for the same pixels. Scaling
  // to a full screen is what GL is for, so the full-screen program keeps it.
  if (VELK_FULL_SCREEN == 0) {
    setenv("SDL_RENDER_DRIVER", "software", 0);
    setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 0);
  }
  SDL_Init(SDL_INIT_NOPARACHUTE);
  std::atexit(SDL_Quit);
  if (onlyInvisibleDisplay()) {
    reportNoDisplay();
    return 1;
  }
  // The display connection is open by now (or failed to open, which start-up
  // reports), so it is guarded from its first use.
  SDLNATIVECatchLostDisplay();
  return SDL_main(argc, argv);
}
