// The soak driver: runs the show on the headless back end for hours of its own time
// and watches its memory at every shown frame. Replacements of malloc and operator
// new keep a ledger of every live block and of the stretch of the show that made it;
// beside it stand the C library's own heap figure and the anonymous resident set.
// One line per scene run, then a verdict; exit status 1 when memory grew.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include <SDL.h>

#include "show/cycle.h"
#include "show/demo.h"
#include "platform/fps.h"
#include "headless/headless.h"
#include "show/scenes.h"
#include "soak_report.h"
#include "soak_runs.h"
#include "keys.h"

namespace {

constexpr int32_t framesPerHour = 25 * 3600;
constexpr uint32_t keyPeriod = 40;       // milliseconds per script frame, as the capture's
constexpr int64_t maxScriptFrame = 10000000;

char outputBuffer[1 << 16];  // stdout's buffer, so that printing allocates nothing

// Reads FRAME:KEY pairs separated by commas into the script; false with the fault.
bool parseKeys(const char* text, std::string& problem) {
  std::vector<ScriptedKey> keys;
  if (!KEYSParseScript(text, maxScriptFrame + 1, keys, problem)) return false;
  if (keys.size() > maxKeys) {
    problem = "holds more than " + std::to_string(maxKeys) + " presses";
    return false;
  }
  std::copy(keys.begin(), keys.end(), soak.keys);
  soak.keyCount = static_cast<int32_t>(keys.size());
  return true;
}

// Queues every scripted press at its frame's time; before the show starts, so that
// the back end's event queue is part of the start-up.
void queueKeys() {
  KEYSQueueScript(std::span<const ScriptedKey>(soak.keys, size_t(soak.keyCount)), keyPeriod);
}

bool parseCount(const char* text, int32_t& value) {
  int64_t parsed = 0;
  if (!KEYSReadWhole(text, INT32_MAX, parsed)) return false;
  value = static_cast<int32_t>(parsed);
  return true;
}

[[noreturn]] void usage(const char* problem) {
  std::fprintf(stderr,
               "velk7130-soak: %s\n"
               "usage: velk7130-soak [--frames N | --hours H] [--rare K] [--keys SCRIPT] [--verbose]\n"
               "  --frames N     frames of the endless cycle (default %d: one hour at 25 per second)\n"
               "  --hours H      the same in whole hours of show time\n"
               "  --rare K       the stars and curves scenes run K more times after the first\n"
               "                 cycle, before the endless one (default 2)\n"
               "  --keys SCRIPT  FRAME:KEY presses at FRAME times 40 ms, named as the capture\n"
               "                 tool names them; the show then starts its cycle at once\n"
               "  --verbose      print every loop frame at which a memory figure moved\n",
               problem, framesPerHour);
  std::exit(2);
}

void parseArguments(int argc, char** argv) {
  soak.frames = framesPerHour;
  soak.rareRounds = 2;
  for (int i = 1; i < argc; ++i) {
    const char* option = argv[i];
    if (std::strcmp(option, "--verbose") == 0) {
      soak.verbose = true;
      continue;
    }
    if (i + 1 >= argc) usage("an option lacks its value");
    const char* value = argv[++i];
    int32_t number = 0;
    if (std::strcmp(option, "--frames") == 0 && parseCount(value, number) && number > 0) {
      soak.frames = number;
    } else if (std::strcmp(option, "--hours") == 0 && parseCount(value, number) && number > 0 &&
               number <= INT32_MAX / framesPerHour) {
      soak.frames = number * framesPerHour;
    } else if (std::strcmp(option, "--rare") == 0 && parseCount(value, number)) {
      soak.rareRounds = number;
    } else if (std::strcmp(option, "--keys") == 0 && soak.keyCount == 0) {
      std::string problem;
      if (!parseKeys(value, problem)) usage(("--keys " + problem).c_str());
    } else {
      usage("bad option or value");
    }
  }
}

// Writes every page of a static area once, so that the resident set does not grow
// later as the soak's own records fill it.
void touchPages(void* area, size_t size) {
  volatile auto* bytes = static_cast<volatile uint8_t*>(area);
  for (size_t i = 0; i < size; i += 4096) bytes[i] = bytes[i];
}

}  // namespace

// Starts the show as SDL's start-up code would and runs a first cycle with both rare
// scenes, the rare scenes again, then the endless cycle until the frame budget is
// used up and Escape ends it; the verdict runs at exit.
int main(int argc, char** argv) {
  touchPages(&ledger, sizeof ledger);
  touchPages(&soak, sizeof soak);
  touchPages(outputBuffer, sizeof outputBuffer);
  std::setvbuf(stdout, outputBuffer, _IOLBF, sizeof outputBuffer);
  parseArguments(argc, argv);
  SDL_Init(SDL_INIT_NOPARACHUTE);
  std::atexit(SDL_Quit);
  std::atexit(SOAKReport);
  HEADLESSSetShowHook(SOAKOnShow, nullptr);
  queueKeys();
  DemoInit();
  soak.startUp = soak.previous = SOAKMeasure(true);
  soak.lastFrame = FPSFrameCount();
  if (soak.keyCount > 0) {
    soak.inCycle = true;
    DemoRun(DemoScene::Words);
  }
  SceneWords();
  SceneObjects();
  SceneScrollers();
  for (int32_t k = 0; k <= soak.rareRounds; ++k) {
    SceneStars();
    SceneCurves();
  }
  soak.inCycle = true;
  soak.warmRuns = soak.runCount;
  DemoRun(DemoScene::Words);
}

