// The capture tool's options: the table of long options, strict readers of each
// value, and the checks that the options fit together.

#include "capture_options.h"

#include <getopt.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>

#include "capture_encoder.h"
#include "capture_files.h"
#include "keys.h"

const char* const CaptureProgram = "velk7130-capture";

namespace {

namespace fs = std::filesystem;

constexpr int64_t maxFrames = 10000000;  // 4.6 days at 25 frames per second
constexpr int64_t maxWork = 10000;
constexpr int maxScale = 8;
constexpr int64_t audioRate = 44100;
constexpr int64_t audioFrameBytes = 2;         // mono, 16 bits
constexpr uint64_t wavLimit = 0xFFFFFFFFu - 36;  // RIFF sizes are 32 bits

// Reports a bad argument and leaves with status 2; nothing has been created yet.
[[noreturn]] void usageError(const char* format, ...) {
  std::fprintf(stderr, "%s: ", CaptureProgram);
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fputs(" (see --help)\n", stderr);
  std::exit(2);
}

// Parses a whole decimal number within [low, high] written in digits only, or
// reports the option.
int64_t parseInteger(const char* text, int64_t low, int64_t high, const char* option) {
  int64_t value = 0;
  if (!KEYSReadWhole(text, high, value) || value < low) {
    usageError("%s wants a whole number from %lld to %lld, not '%s'", option,
               static_cast<long long>(low), static_cast<long long>(high), text);
  }
  return value;
}

// Parses 25 or 50.
int parseRate(const char* text, const char* option) {
  const int64_t rate = parseInteger(text, 1, 1000, option);
  if (rate != 25 && rate != 50) usageError("%s must be 25 or 50, not '%s'", option, text);
  return static_cast<int>(rate);
}

// Whether the text is a plain decimal: digits with at most one point among or after
// them, nothing else (no sign, space, exponent or hexadecimal).
bool isPlainDecimal(const char* text) {
  const size_t digits = std::strspn(text, "0123456789");
  const char* rest = text + digits;
  if (*rest == '.') {
    const size_t fraction = std::strspn(rest + 1, "0123456789");
    return digits + fraction > 0 && rest[1 + fraction] == '\0';
  }
  return digits > 0 && *rest == '\0';
}

// Parses a positive number of seconds.
double parseSeconds(const char* text) {
  const double value = isPlainDecimal(text) ? std::strtod(text, nullptr) : 0;
  if (!std::isfinite(value) || value <= 0) {
    usageError("--seconds wants a positive number of seconds, not '%s'", text);
  }
  return value;
}

// The scene of a name of --scene.
DemoScene parseScene(const char* text) {
  DemoScene scene{};
  if (!KEYSSceneNamed(text, scene)) {
    usageError("unknown scene '%s'; the scenes are %s", text, KEYSSceneList());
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

// Splits a comma-separated list into its items (empty items kept, to be rejected).
std::vector<std::string> splitList(const char* text) {
  std::vector<std::string> items(1);
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c == ',') {
      items.emplace_back();
    } else {
      items.back() += *c;
    }
  }
  return items;
}

// The output frame number of a --shots item, which must lie within the capture.
int64_t parseFrame(const std::string& text, const char* option, int64_t frames) {
  const int64_t frame = parseInteger(text.c_str(), 0, maxFrames, option);
  if (frame >= frames) {
    usageError("%s: frame %lld is past the last frame (%lld)", option,
               static_cast<long long>(frame), static_cast<long long>(frames - 1));
  }
  return frame;
}

// Parses FRAME:KEY pairs.
std::vector<ScriptedKey> parseKeys(const char* text, int64_t frames) {
  std::vector<ScriptedKey> keys;
  std::string problem;
  if (!KEYSParseScript(text, frames, keys, problem)) usageError("--keys %s", problem.c_str());
  return keys;
}

// Parses the frame list of --shots, ascending and without repeats.
std::vector<int64_t> parseShots(const char* text, int64_t frames) {
  std::vector<int64_t> shots;
  for (const std::string& item : splitList(text)) {
    shots.push_back(parseFrame(item, "--shots", frames));
  }
  std::sort(shots.begin(), shots.end());
  shots.erase(std::unique(shots.begin(), shots.end()), shots.end());
  return shots;
}

// Whether a file name has the form of a PNG frame's: frame-, digits, .png.
bool isShotName(const std::string& name) {
  constexpr std::string_view head = "frame-";
  constexpr std::string_view tail = ".png";
  if (name.size() <= head.size() + tail.size() || !name.starts_with(head) ||
      !name.ends_with(tail)) {
    return false;
  }
  const std::string digits = name.substr(head.size(), name.size() - head.size() - tail.size());
  return digits.find_first_not_of("0123456789") == std::string::npos;
}

// Refuses two outputs that name one file, which would mix both into it.
void checkDistinctOutputs(const Options& options) {
  const struct {
    const char* option;
    const char* path;
  } outputs[] = {{"--video", options.video}, {"--png", options.png}, {"--wav", options.wav}};
  for (size_t i = 0; i < std::size(outputs); ++i) {
    for (size_t j = i + 1; j < std::size(outputs); ++j) {
      if (outputs[i].path == nullptr || outputs[j].path == nullptr) continue;
      if (!CaptureSameFile(outputs[i].path, outputs[j].path)) continue;
      usageError("%s %s and %s %s name the same file", outputs[i].option, outputs[i].path,
                 outputs[j].option, outputs[j].path);
    }
  }
  // A file among the PNG frames' own names would be overwritten by one of them.
  for (const auto& output : outputs) {
    if (output.path == nullptr || output.path == options.png || options.png == nullptr) continue;
    if (!isShotName(fs::path(output.path).filename().string())) continue;
    const fs::path parent = fs::path(output.path).parent_path();
    if (!CaptureSameFile(parent.empty() ? "." : parent.c_str(), options.png)) continue;
    usageError("%s %s names the same file as a frame of --png %s", output.option, output.path,
               options.png);
  }
}

// Exits 2 unless the ffmpeg on PATH has the encoder, which not every build has.
void requireEncoder(const char* video, const char* encoder) {
  if (ENCODERHas(encoder)) return;
  std::fprintf(stderr, "%s: --video %s needs an ffmpeg with the %s encoder, which the one on "
               "PATH lacks\n", CaptureProgram, video, encoder);
  std::exit(2);
}

}  // namespace

Options CaptureParseOptions(int argc, char** argv) {
  enum { Seconds = 256, Frames, Rate, Keys, Video, Png, Every, Shots, Wav, Scale, Scene, Fps,
         Work, Quiet, Stats, LoopHashes, Help, ListKeys, NoSound, Version };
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
      case Frames: options.frames = parseInteger(optarg, 1, maxFrames, "--frames"); break;
      case Rate: options.rate = parseRate(optarg, "--rate"); break;
      case Fps: options.fps = parseRate(optarg, "--fps"); break;
      case Keys: options.keyList = optarg; break;
      case Video: options.video = optarg; break;
      case Png: options.png = optarg; break;
      case Every: options.every = parseInteger(optarg, 1, maxFrames, "--every"); break;
      case Shots: options.shotList = optarg; break;
      case Wav: options.wav = optarg; break;
      case Scale: options.scale = int(parseInteger(optarg, 1, maxScale, "--scale")); break;
      case Scene: options.scene = parseScene(optarg); break;
      case Work: options.work = parseInteger(optarg, 0, maxWork, "--work"); break;
      case Quiet: options.quiet = true; break;
      case Stats: options.stats = true; break;
      case LoopHashes: options.loopHashes = true; break;
      case NoSound: options.noSound = true; break;
      case Version: printAndExit([] { std::printf("%s %s\n", CaptureProgram, VELK_VERSION); });
      case Help: case 'h': printAndExit(CapturePrintHelp);
      case ListKeys: printAndExit([] { KEYSList(stdout); });
      case ':': usageError("option '%s' needs a value", given);
      default: usageError("unknown option '%s'", given);
    }
  }
  if (optind < argc) usageError("unexpected argument '%s'", argv[optind]);
  return options;
}

// The bytes of sound in that many output frames: 1764 values a frame at 25 frames
// per second, 882 at 50.
uint64_t CaptureWavBytes(int64_t frames, uint32_t period) {
  return uint64_t(frames) * period * audioRate / 1000 * audioFrameBytes;
}

CapturePlan CaptureCheckOptions(const Options& options) {
  CapturePlan plan{};
  if (options.frames == 0 && options.seconds == 0) {
    usageError("give the length with --seconds S or --frames N");
  }
  if (options.frames != 0 && options.seconds != 0) {
    usageError("give --seconds or --frames, not both");
  }
  const int rate = options.rate != 0 ? options.rate : options.fps;
  plan.period = static_cast<uint32_t>(1000 / rate);
  plan.frames = options.frames;
  if (options.seconds != 0) {
    const double frames = std::round(options.seconds * rate);
    if (frames < 1 || frames > double(maxFrames)) usageError("--seconds gives no usable length");
    plan.frames = static_cast<int64_t>(frames);
  }
  const VideoKind kind = VIDEOOUTKind(options.video);
  if (options.video != nullptr && kind == VideoKind::None) {
    usageError("--video wants a file name ending in .y4m, .mp4, .gif or .webm, or -, not '%s'",
               options.video);
  }
  const bool encoded = ENCODEREncodes(kind);
  plan.picture = PICTURE{DemoWidth, DemoHeight, options.scale != 0 ? options.scale : encoded ? 4 : 1,
                         rate};
  if (options.noSound && kind != VideoKind::MP4 && kind != VideoKind::WebM) {
    usageError("--no-sound is for an MP4 or WebM video, which otherwise has the sound");
  }
  plan.videoSound = (kind == VideoKind::MP4 || kind == VideoKind::WebM) && !options.noSound;
  if (CaptureIsStdout(options.video) && CaptureIsStdout(options.wav)) {
    usageError("--video - and --wav - would both write to standard output; choose one");
  }
  if (options.png == nullptr && (options.every != 0 || options.shotList != nullptr)) {
    usageError("--every and --shots choose frames for --png DIR, which is missing");
  }
  if (options.png != nullptr && (options.every != 0) == (options.shotList != nullptr)) {
    usageError("--png DIR wants exactly one of --every K or --shots LIST");
  }
  checkDistinctOutputs(options);
  if (options.png != nullptr && std::strlen(options.png) > SHOTSMaxDirectory) {
    usageError("--png: the directory name is %zu bytes long; its frame files need one of at "
               "most %zu", std::strlen(options.png), SHOTSMaxDirectory);
  }
  if (options.shotList != nullptr) plan.shots = parseShots(options.shotList, plan.frames);
  if (options.keyList != nullptr) plan.keys = parseKeys(options.keyList, plan.frames);
  if (options.wav != nullptr && CaptureWavBytes(plan.frames, plan.period) > wavLimit) {
    usageError("--wav: the capture is too long for a WAV file");
  }
  if (encoded && !VIDEOOUTHaveEncoder()) {
    std::fprintf(stderr, "%s: --video %s needs the ffmpeg program, which is not on PATH "
                 "(install the Debian package ffmpeg)\n", CaptureProgram, options.video);
    std::exit(2);
  }
  if (kind == VideoKind::WebM) {
    requireEncoder(options.video, "libvpx-vp9");
    if (plan.videoSound) requireEncoder(options.video, "libopus");
  }
  if ((kind == VideoKind::MP4 || kind == VideoKind::WebM) && plan.picture.scale % 2 != 0) {
    std::fprintf(stderr, "%s: warning: at --scale %d the colour of %s, kept at half "
                 "resolution, blurs at pixel edges; an even scale keeps it exact\n",
                 CaptureProgram, plan.picture.scale, options.video);
  }
  return plan;
}
