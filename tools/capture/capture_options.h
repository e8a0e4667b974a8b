// The capture tool's command line: the options as given, and the run they describe
// once checked. A bad argument is reported in one line and exits 2 before any file
// of the run exists.
#pragma once

#include <cstdint>
#include <vector>

#include "capture_output.h"
#include "keys.h"
#include "show/demo.h"

struct Options {
  int64_t frames;     // 0 until given
  double seconds;     // 0 until given
  int rate;           // 0: the target rate at start
  int fps;
  int scale;         // 0 until given
  int64_t work;
  int64_t every;      // 0 unless given
  const char* video;
  const char* png;
  const char* wav;
  const char* shotList;
  const char* keyList;
  DemoScene scene;
  bool quiet;
  bool stats;
  bool loopHashes;
  bool noSound;      // an MP4 or WebM without the capture's sound
};

// What the checked options ask for.
struct CapturePlan {
  int64_t frames;     // output frames wanted
  uint32_t period;    // virtual milliseconds per output frame
  PICTURE picture;
  std::vector<int64_t> shots;  // frames to save as PNG, ascending
  std::vector<ScriptedKey> keys;
  bool videoSound;   // the video is encoded with the capture's sound
};

extern const char* const CaptureProgram;

// Explains every option on standard output.
void CapturePrintHelp();
// Reads the command line into the options; exits 2 at the first bad argument, and
// after --help or --list-keys 0 (1 when standard output fails).
Options CaptureParseOptions(int argc, char** argv);
// Works out the length, the picture, the shots and the key script, and checks that
// the options fit together; exits 2 when they do not.
CapturePlan CaptureCheckOptions(const Options& options);
// The bytes of sound in that many output frames of that period.
uint64_t CaptureWavBytes(int64_t frames, uint32_t period);
