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
  const char* from;   // the first frame written, as given, or null
  const char* maxSize;  // the largest GIF, as given, or null
  int gifFps2;        // twice the GIF's frame rate (25 for 12.5), 0 until given
  DemoScene scene;
  bool quiet;
  bool stats;
  bool loopHashes;
  bool noSound;      // an MP4 or WebM without the capture's sound
  bool best;         // the slower MP4 and WebM settings
};

// What the checked options ask for.
struct CapturePlan {
  int64_t frames;     // output frames the show runs, from frame 0
  int64_t from;       // the first output frame written; those before only play
  uint32_t period;    // virtual milliseconds per output frame
  PICTURE picture;
  std::vector<int64_t> shots;  // frames to save as PNG, ascending
  std::vector<ScriptedKey> keys;
  bool videoSound;   // the video is encoded with the capture's sound
  VIDEOSTYLE style;  // how an MP4, GIF or WebM is encoded
  uint64_t maxBytes;  // the largest GIF --max-size allows, 0 for any
};

extern const char* const CaptureProgram;
// The longest capture in output frames.
constexpr int64_t CaptureMaxFrames = 10000000;  // 4.6 days at 25 frames per second
// The largest enlargement.
constexpr int CaptureMaxScale = 8;

// Reports a bad argument and leaves with status 2; nothing has been created yet.
[[noreturn]] void CaptureUsageError(const char* format, ...)
    __attribute__((format(printf, 1, 2)));
// Parses a whole decimal number within [low, high] written in digits only, or
// reports the option.
int64_t CaptureParseInteger(const char* text, int64_t low, int64_t high, const char* option);
// Whether the text is a plain decimal: digits with at most one point among or after
// them, nothing else (no sign, space, exponent or hexadecimal).
bool CaptureIsDecimal(const char* text);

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
// The bytes of sound the outputs keep once the run has taken that many frames: the
// sound of the frames from the first one written.
uint64_t CaptureKeptSound(const CapturePlan& plan, int64_t frames);
