// The capture tool's command line: the table of long options and strict readers of
// each value (the checks that the options fit together are in capture_plan.cpp).

#include "capture_options.h"

#include <getopt.h>

#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "keys.h"

const char* const CaptureProgram = "velk7130-capture";

namespace {

constexpr int64_t maxWork = 10000;
constexpr int64_t audioRate = 44100;
constexpr int64_t audioFrameBytes = 2;         // mono, 16 bits

// Parses 25 or 50.
int parseRate(const char* text, const char* option) {
  const int64_t rate = CaptureParseInteger(text, 1, 1000, option);
  if (rate != 25 && rate != 50) CaptureUsageError("%s must be 25 or 50, not '%s'", option, text);
  return static_cast<int>(rate);
}

// Parses a positive number of seconds.
double parseSeconds(const char* text) {
  const double value = CaptureIsDecimal(text) ? std::strtod(text, nullptr) : 0;
  if (!std::isfinite(value) || value <= 0) {
    CaptureUsageError("--seconds wants a positive number of seconds, not '%s'", text);
  }
  return value;
}

// The scene of a name of --scene.
DemoScene parseScene(const char* text) {
  DemoScene scene{};
  if (!KEYSSceneNamed(text, scene)) {
    CaptureUsageError("unknown scene '%s'; the scenes are %s", text, KEYSSceneList());
  }
  return scene;
}

// Prints a listing asked for on the command line and exits: 0 when it was written
// whole, 1 when standard output failed (full, closed or gone).
template <typename Print>
[[noreturn]] void printAndExit(Print print) {
  print();
  const bool written = std::fflush(stdout) == 0 && std::ferror(stdout) == 0;
  if (written) std::exit(0);
  std::fprintf(stderr, "%s: cannot write to standard output: %s\n", CaptureProgram,
               errno != 0 ? std::strerror(errno) : "write error");
  std::_Exit(1);
}

// Parses a GIF frame rate, 12.5, 25 or 50, as twice the rate.
int parseGifFps(const char* text) {
  for (const int twice : {25, 50, 100}) {
    char name[8];
    std::snprintf(name, sizeof name, twice % 2 != 0 ? "%d.5" : "%d", twice / 2);
    if (std::strcmp(text, name) == 0) return twice;
  }
  CaptureUsageError("--gif-fps must be 12.5, 25 or 50, not '%s'", text);
}

// Parses default or best.
bool parseBest(const char* text) {
  if (std::strcmp(text, "best") != 0 && std::strcmp(text, "default") != 0) {
    CaptureUsageError("--quality must be default or best, not '%s'", text);
  }
  return std::strcmp(text, "best") == 0;
}

}  // namespace

[[noreturn]] void CaptureUsageError(const char* format, ...) {
  std::fprintf(stderr, "%s: ", CaptureProgram);
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fputs(" (see --help)\n", stderr);
  std::exit(2);
}

bool CaptureIsDecimal(const char* text) {
  const size_t digits = std::strspn(text, "0123456789");
  const char* rest = text + digits;
  if (*rest == '.') {
    const size_t fraction = std::strspn(rest + 1, "0123456789");
    return digits + fraction > 0 && rest[1 + fraction] == '\0';
  }
  return digits > 0 && *rest == '\0';
}


int64_t CaptureParseInteger(const char* text, int64_t low, int64_t high, const char* option) {
  int64_t value = 0;
  if (!KEYSReadWhole(text, high, value) || value < low) {
    CaptureUsageError("%s wants a whole number from %lld to %lld, not '%s'", option,
                      static_cast<long long>(low), static_cast<long long>(high), text);
  }
  return value;
}

Options CaptureParseOptions(int argc, char** argv) {
  enum { Seconds = 256, Frames, Rate, Keys, Video, Png, Every, Shots, Wav, Scale, Scene, Fps,
         Work, Quiet, Stats, LoopHashes, Help, ListKeys, NoSound, Version, From, GifFps, MaxSize,
         Quality };
  // --stats (frames shown, frames ticked, output frames, virtual end time and scene
  // on standard output) and --loop-hashes (the music loop's hash at every PNG shot,
  // which the browser test compares) are for the tests and left out of --help.
  static const option longOptions[] = {
      {"seconds", required_argument, nullptr, Seconds},
      {"frames", required_argument, nullptr, Frames},
      {"rate", required_argument, nullptr, Rate},
      {"keys", required_argument, nullptr, Keys},
      {"video", required_argument, nullptr, Video},
      {"png", required_argument, nullptr, Png},
      {"every", required_argument, nullptr, Every},
      {"shots", required_argument, nullptr, Shots},
      {"wav", required_argument, nullptr, Wav},
      {"scale", required_argument, nullptr, Scale},
      {"scene", required_argument, nullptr, Scene},
      {"fps", required_argument, nullptr, Fps},
      {"work", required_argument, nullptr, Work},
      {"quiet", no_argument, nullptr, Quiet},
      {"stats", no_argument, nullptr, Stats},
      {"loop-hashes", no_argument, nullptr, LoopHashes},
      {"no-sound", no_argument, nullptr, NoSound},
      {"from", required_argument, nullptr, From},
      {"gif-fps", required_argument, nullptr, GifFps},
      {"max-size", required_argument, nullptr, MaxSize},
      {"quality", required_argument, nullptr, Quality},
      {"version", no_argument, nullptr, Version},
      {"help", no_argument, nullptr, Help},
      {"list-keys", no_argument, nullptr, ListKeys},
      {nullptr, 0, nullptr, 0}};
  Options options{};
  options.fps = 25;
  opterr = 0;  // the messages below name the problem in one line
  // "+" stops at the first operand, so argv[previous] is always the option at fault.
  for (;;) {
    const int previous = optind;
    const int choice = getopt_long(argc, argv, "+:h", longOptions, nullptr);
    if (choice == -1) break;
    const char* given = argv[previous];
    switch (choice) {
      case Seconds: options.seconds = parseSeconds(optarg); break;
      case Frames:
        options.frames = CaptureParseInteger(optarg, 1, CaptureMaxFrames, "--frames");
        break;
      case Rate: options.rate = parseRate(optarg, "--rate"); break;
      case Fps: options.fps = parseRate(optarg, "--fps"); break;
      case Keys: options.keyList = optarg; break;
      case Video: options.video = optarg; break;
      case Png: options.png = optarg; break;
      case Every:
        options.every = CaptureParseInteger(optarg, 1, CaptureMaxFrames, "--every");
        break;
      case Shots: options.shotList = optarg; break;
      case Wav: options.wav = optarg; break;
      case Scale:
        options.scale = int(CaptureParseInteger(optarg, 1, CaptureMaxScale, "--scale"));
        break;
      case Scene: options.scene = parseScene(optarg); break;
      case Work: options.work = CaptureParseInteger(optarg, 0, maxWork, "--work"); break;
      case Quiet: options.quiet = true; break;
      case Stats: options.stats = true; break;
      case LoopHashes: options.loopHashes = true; break;
      case NoSound: options.noSound = true; break;
      case From: options.from = optarg; break;
      case GifFps: options.gifFps2 = parseGifFps(optarg); break;
      case MaxSize: options.maxSize = optarg; break;
      case Quality: options.best = parseBest(optarg); break;
      case Version: printAndExit([] { std::printf("%s %s\n", CaptureProgram, VELK_VERSION); });
      case Help: case 'h': printAndExit(CapturePrintHelp);
      case ListKeys: printAndExit([] { KEYSList(stdout); });
      case ':': CaptureUsageError("option '%s' needs a value", given);
      default: CaptureUsageError("unknown option '%s'", given);
    }
  }
  if (optind < argc) CaptureUsageError("unexpected argument '%s'", argv[optind]);
  return options;
}

// The bytes of sound in that many output frames: 1764 values a frame at 25 frames
// per second, 882 at 50.
uint64_t CaptureWavBytes(int64_t frames, uint32_t period) {
  return uint64_t(frames) * period * audioRate / 1000 * audioFrameBytes;
}

uint64_t CaptureKeptSound(const CapturePlan& plan, int64_t frames) {
  return frames > plan.from ? CaptureWavBytes(frames - plan.from, plan.period) : 0;
}
