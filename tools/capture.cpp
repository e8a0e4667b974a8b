// velk7130-capture: renders the show offline on the headless back end. Virtual time
// runs as fast as the machine can draw; a video frame is taken whenever the clock
// passes an output frame's time, the device's audio goes to a WAV file, and a
// scripted Escape at the last frame ends the show through its own quit path.

#include <getopt.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "capture_output.h"
#include "show/demo.h"
#include "platform/fps.h"
#include "headless/headless.h"
#include "platform/sdldpy.h"

// The capture opens the display as the windowed program does.
const uint32_t SDLDPYVideoFlags = 0x10000001u;

namespace {

constexpr const char* Program = "velk7130-capture";
constexpr int64_t MaxFrames = 10000000;  // 4.6 days at 25 frames per second
constexpr int64_t MaxWork = 10000;
constexpr int MaxScale = 8;
constexpr int64_t AudioRate = 44100;
constexpr int64_t AudioFrameBytes = 2;         // mono, 16 bits
constexpr uint64_t WavLimit = 0xFFFFFFFFu - 36;  // RIFF sizes are 32 bits
constexpr double ProgressInterval = 0.25;      // seconds between progress lines

struct KeyName {
  const char* name;
  SDLKey symbol;
  SDLMod modifiers;
};

// The keys a script may press: every key with a command, and a few without one.
constexpr KeyName KeyNames[] = {
    {"escape", SDLK_ESCAPE, KMOD_NONE}, {"q", SDLK_q, KMOD_NONE},
    {"Q", SDLK_q, KMOD_LSHIFT},         {"space", SDLK_SPACE, KMOD_NONE},
    {"5", SDLK_5, KMOD_NONE},           {"6", SDLK_6, KMOD_NONE},
    {"8", SDLK_8, KMOD_NONE},           {"b", SDLK_b, KMOD_NONE},
    {"g", SDLK_g, KMOD_NONE},           {"i", SDLK_i, KMOD_NONE},
    {"m", SDLK_m, KMOD_NONE},           {"r", SDLK_r, KMOD_NONE},
    {"u", SDLK_u, KMOD_NONE},           {"f2", SDLK_F2, KMOD_NONE},
    {"f7", SDLK_F7, KMOD_NONE},         {"kp5", SDLK_KP5, KMOD_NONE},
    {"1", SDLK_1, KMOD_NONE},           {"2", SDLK_2, KMOD_NONE},
    {"3", SDLK_3, KMOD_NONE},           {"4", SDLK_4, KMOD_NONE},
    {"7", SDLK_7, KMOD_NONE},           {"9", SDLK_9, KMOD_NONE},
    {"left", SDLK_LEFT, KMOD_NONE},     {"lshift", SDLK_LSHIFT, KMOD_LSHIFT},
};
constexpr const char* QuitName = "quit";  // a request to close the window

constexpr const char* SceneNames[] = {"words", "objects", "scrollers", "stars", "curves"};

// One scripted key; a null key is the window's close request.
struct ScriptedKey {
  int64_t frame;
  const KeyName* key;
};

struct Options {
  int64_t frames;     // 0 until given
  double seconds;     // 0 until given
  int rate;           // 0: the target rate at start
  int fps;
  int scale;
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
};

// Everything the hooks and the exit handler share.
struct Capture {
  Options options;
  int64_t frames;     // output frames wanted
  uint32_t period;    // virtual milliseconds per output frame
  PICTURE picture;
  std::vector<int64_t> shots;  // frames to save as PNG, ascending
  size_t nextShot;
  std::vector<ScriptedKey> keys;
  VIDEOOUT* video;
  SHOTS* pngs;
  WAVOUT* wav;
  int64_t next;       // the next output frame to take
  std::vector<uint32_t> scratch;  // the picture when the screen is not its size
  bool progress;
  std::chrono::steady_clock::time_point started;
  std::chrono::steady_clock::time_point reported;
};

Capture capture{};

// Reports a bad argument and leaves with status 2; nothing has been created yet.
[[noreturn]] void usageError(const char* format, ...) {
  std::fprintf(stderr, "%s: ", Program);
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fputs(" (see --help)\n", stderr);
  std::exit(2);
}

// Explains every option on standard output.
void printHelp() {
  std::printf(
      "Usage: %s --seconds S | --frames N [options]\n"
      "Renders the show offline in virtual time, as fast as the machine draws.\n\n"
      "  --seconds S     length in seconds of the show's own time, rounded to whole\n"
      "                  output frames (decimals allowed)\n"
      "  --frames N      length in frames of the output rate\n"
      "  --rate 25|50    output frames per second (default: the target rate at start)\n"
      "  --fps 25|50     the show's target frame rate at start (default 25)\n"
      "  --scene NAME    start the cycle at words, objects, scrollers, stars or curves\n"
      "  --keys SCRIPT   comma-separated FRAME:KEY presses, e.g. 100:g,500:space; each\n"
      "                  key goes down and up at that output frame's time. Keys: escape,\n"
      "                  q, Q (shift+q), space, 5, 6, 8, b, g, i, m, r, u, and f2, f7,\n"
      "                  kp5, 1, 2, 3, 4, 7, 9, left, lshift, plus quit (window closed)\n"
      "  --video FILE    FILE.y4m: lossless 4:4:4 Y4M, full-range BT.601 computed in\n"
      "                  integers; FILE.mp4: encoded by ffmpeg (must be on PATH).\n"
      "                  Each frame holds the last picture shown at or before its time\n"
      "  --png DIR       PNG frames DIR/frame-NNNNNN.png (DIR is created if missing),\n"
      "  --every K         every K-th output frame, or\n"
      "  --shots LIST      the comma-separated output frame numbers\n"
      "  --wav FILE      the sound the device played: mono, 16-bit, 44100 Hz, exactly\n"
      "                  as long as the capture\n"
      "  --scale K       nearest-neighbour enlargement of video and PNG frames, 1 to 8\n"
      "  --work MS       virtual milliseconds every shown frame takes (default 0)\n"
      "  --quiet         no progress line on standard error\n"
      "  --help          this text\n\n"
      "The show ends with a scripted Escape at the last frame: its picture fades out and\n"
      "the program exits 0. Bad arguments exit 2 before any file is made; a failed\n"
      "write exits 1 and removes the files of the run.\n",
      Program);
}

// Parses a whole decimal integer within [low, high], or reports the option.
int64_t parseInteger(const char* text, int64_t low, int64_t high, const char* option) {
  errno = 0;
  char* end = nullptr;
  const long long value = std::strtoll(text, &end, 10);
  if (end == text || *end != '\0' || errno != 0 || value < low || value > high) {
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

// Parses a positive number of seconds.
double parseSeconds(const char* text) {
  errno = 0;
  char* end = nullptr;
  const double value = std::strtod(text, &end);
  if (end == text || *end != '\0' || errno != 0 || !std::isfinite(value) || value <= 0) {
    usageError("--seconds wants a positive number of seconds, not '%s'", text);
  }
  return value;
}

// The scene of a name of --scene.
DemoScene parseScene(const char* text) {
  for (size_t i = 0; i < std::size(SceneNames); ++i) {
    if (std::strcmp(text, SceneNames[i]) == 0) return static_cast<DemoScene>(i);
  }
  usageError("unknown scene '%s'; the scenes are words, objects, scrollers, stars, curves",
             text);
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

// The output frame number of a list item, which must lie within the capture.
int64_t parseFrame(const std::string& text, const char* option) {
  const int64_t frame = parseInteger(text.c_str(), 0, MaxFrames, option);
  if (frame >= capture.frames) {
    usageError("%s: frame %lld is past the last frame (%lld)", option,
               static_cast<long long>(frame), static_cast<long long>(capture.frames - 1));
  }
  return frame;
}

// Parses FRAME:KEY pairs.
std::vector<ScriptedKey> parseKeys(const char* text) {
  std::vector<ScriptedKey> keys;
  for (const std::string& item : splitList(text)) {
    const size_t colon = item.find(':');
    if (colon == std::string::npos) usageError("--keys wants FRAME:KEY, not '%s'", item.c_str());
    ScriptedKey key{parseFrame(item.substr(0, colon), "--keys"), nullptr};
    const std::string name = item.substr(colon + 1);
    for (const KeyName& candidate : KeyNames) {
      if (name == candidate.name) key.key = &candidate;
    }
    if (key.key == nullptr && name != QuitName) {
      usageError("--keys: unknown key '%s'", name.c_str());
    }
    keys.push_back(key);
  }
  return keys;
}

// Parses the frame list of --shots, ascending and without repeats.
std::vector<int64_t> parseShots(const char* text) {
  std::vector<int64_t> shots;
  for (const std::string& item : splitList(text)) shots.push_back(parseFrame(item, "--shots"));
  std::sort(shots.begin(), shots.end());
  shots.erase(std::unique(shots.begin(), shots.end()), shots.end());
  return shots;
}

// Reads the command line into the options; stops at the first bad argument.
Options parseOptions(int argc, char** argv) {
  enum { Seconds = 256, Frames, Rate, Keys, Video, Png, Every, Shots, Wav, Scale, Scene, Fps,
         Work, Quiet, Stats, Help };
  // --stats (frames shown, frames ticked, output frames, virtual end time and scene
  // on standard output) is for the tests and left out of --help.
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
      {"help", no_argument, nullptr, Help},
      {nullptr, 0, nullptr, 0}};
  Options options{};
  options.fps = 25;
  options.scale = 1;
  opterr = 0;  // the messages below name the problem in one line
  // "+" stops at the first operand, so argv[previous] is always the option at fault.
  for (;;) {
    const int previous = optind;
    const int choice = getopt_long(argc, argv, "+:h", longOptions, nullptr);
    if (choice == -1) break;
    const char* given = argv[previous];
    switch (choice) {
      case Seconds: options.seconds = parseSeconds(optarg); break;
      case Frames: options.frames = parseInteger(optarg, 1, MaxFrames, "--frames"); break;
      case Rate: options.rate = parseRate(optarg, "--rate"); break;
      case Fps: options.fps = parseRate(optarg, "--fps"); break;
      case Keys: options.keyList = optarg; break;
      case Video: options.video = optarg; break;
      case Png: options.png = optarg; break;
      case Every: options.every = parseInteger(optarg, 1, MaxFrames, "--every"); break;
      case Shots: options.shotList = optarg; break;
      case Wav: options.wav = optarg; break;
      case Scale: options.scale = int(parseInteger(optarg, 1, MaxScale, "--scale")); break;
      case Scene: options.scene = parseScene(optarg); break;
      case Work: options.work = parseInteger(optarg, 0, MaxWork, "--work"); break;
      case Quiet: options.quiet = true; break;
      case Stats: options.stats = true; break;
      case Help: case 'h': printHelp(); std::exit(0);
      case ':': usageError("option '%s' needs a value", given);
      default: usageError("unknown option '%s'", given);
    }
  }
  if (optind < argc) usageError("unexpected argument '%s'", argv[optind]);
  return options;
}

// The bytes of sound in that many output frames: 1764 values a frame at 25 frames
// per second, 882 at 50.
uint64_t wavBytes(int64_t frames) {
  return uint64_t(frames) * capture.period * AudioRate / 1000 * AudioFrameBytes;
}

// Works out the length and checks that the options fit together.
void checkOptions(const Options& options) {
  if (options.frames == 0 && options.seconds == 0) {
    usageError("give the length with --seconds S or --frames N");
  }
  if (options.frames != 0 && options.seconds != 0) {
    usageError("give --seconds or --frames, not both");
  }
  const int rate = options.rate != 0 ? options.rate : options.fps;
  capture.period = static_cast<uint32_t>(1000 / rate);
  capture.frames = options.frames;
  if (options.seconds != 0) {
    const double frames = std::round(options.seconds * rate);
    if (frames < 1 || frames > double(MaxFrames)) usageError("--seconds gives no usable length");
    capture.frames = static_cast<int64_t>(frames);
  }
  capture.picture = PICTURE{DemoWidth, DemoHeight, options.scale, rate};
  if (options.video != nullptr && VIDEOOUTKind(options.video) == VideoKind::None) {
    usageError("--video wants a file name ending in .y4m or .mp4, not '%s'", options.video);
  }
  if (options.png == nullptr && (options.every != 0 || options.shotList != nullptr)) {
    usageError("--every and --shots choose frames for --png DIR, which is missing");
  }
  if (options.png != nullptr && (options.every != 0) == (options.shotList != nullptr)) {
    usageError("--png DIR wants exactly one of --every K or --shots LIST");
  }
  if (options.shotList != nullptr) capture.shots = parseShots(options.shotList);
  if (options.keyList != nullptr) capture.keys = parseKeys(options.keyList);
  if (options.wav != nullptr && wavBytes(capture.frames) > WavLimit) {
    usageError("--wav: the capture is too long for a WAV file");
  }
  if (options.video != nullptr && VIDEOOUTKind(options.video) == VideoKind::MP4 &&
      !VIDEOOUTHaveEncoder()) {
    std::fprintf(stderr, "%s: --video %s needs the ffmpeg program, which is not on PATH "
                 "(install the Debian package ffmpeg)\n", Program, options.video);
    std::exit(2);
  }
}

// Removes every file the run made.
void discardOutputs() {
  VIDEOOUTDiscard(&capture.video);
  WAVOUTDiscard(&capture.wav);
  SHOTSDiscard(&capture.pngs);
}

// Prints the one line that says which output failed, and why when the system said;
// an encoder that fails leaves no errno behind.
void reportWriteFailure(const char* what) {
  const bool encoder = capture.video != nullptr && capture.video->kind == VideoKind::MP4 &&
                       what == capture.options.video;
  const char* reason = errno != 0 ? std::strerror(errno)
                                  : (encoder ? "ffmpeg reported an error" : "write error");
  if (capture.progress) std::fputc('\n', stderr);
  std::fprintf(stderr, "%s: cannot write %s: %s\n", Program, what, reason);
}

// Reports a failed write and leaves with status 1; the exit handler removes the files.
[[noreturn]] void writeFailed(const char* what) {
  reportWriteFailure(what);
  std::exit(1);
}

// Creates the output files; a failure removes those already made.
void openOutputs() {
  const Options& options = capture.options;
  if (options.video != nullptr) {
    capture.video = VIDEOOUTOpen(options.video, capture.picture);
    if (capture.video == nullptr) writeFailed(options.video);
  }
  if (options.png != nullptr) {
    capture.pngs = SHOTSOpen(options.png);
    if (capture.pngs == nullptr) writeFailed(options.png);
  }
  if (options.wav != nullptr) {
    capture.wav = WAVOUTOpen(options.wav, wavBytes(capture.frames));
    if (capture.wav == nullptr) writeFailed(options.wav);
  }
}

// The picture on the screen now, at the capture's size (black where the screen
// does not reach, all black before the first video mode).
const uint32_t* currentPicture() {
  const SDL_Surface* screen = HEADLESSScreen();
  const PICTURE& picture = capture.picture;
  if (screen != nullptr && screen->w == picture.width && screen->h == picture.height &&
      screen->pitch == picture.width * 4) {
    return static_cast<const uint32_t*>(screen->pixels);
  }
  capture.scratch.assign(size_t(picture.width) * picture.height, 0);
  if (screen == nullptr) return capture.scratch.data();
  const int w = std::min(screen->w, picture.width);
  const int h = std::min(screen->h, picture.height);
  for (int y = 0; y < h; ++y) {
    const auto* bytes = static_cast<const uint8_t*>(screen->pixels) + size_t(y) * screen->pitch;
    const auto* row = reinterpret_cast<const uint32_t*>(bytes);
    std::copy(row, row + w, capture.scratch.begin() + size_t(y) * picture.width);
  }
  return capture.scratch.data();
}

// Whether the output frame is saved as a PNG (frames come in ascending order).
bool isShot(int64_t frame) {
  if (capture.pngs == nullptr) return false;
  if (capture.options.every != 0) return frame % capture.options.every == 0;
  while (capture.nextShot < capture.shots.size() && capture.shots[capture.nextShot] < frame) {
    ++capture.nextShot;
  }
  return capture.nextShot < capture.shots.size() && capture.shots[capture.nextShot] == frame;
}

// Writes the next output frame from the picture now on screen; returns the name of
// the output that failed, or null.
const char* takeFrame() {
  const int64_t frame = capture.next++;
  if (capture.video == nullptr && capture.pngs == nullptr) return nullptr;
  const uint32_t* pixels = currentPicture();
  if (capture.video != nullptr && !VIDEOOUTWrite(capture.video, pixels)) {
    return capture.options.video;
  }
  if (isShot(frame) && !SHOTSWrite(capture.pngs, frame, pixels, capture.picture)) {
    return capture.options.png;
  }
  return nullptr;
}

// The name of the running scene.
const char* sceneName() {
  const auto index = static_cast<size_t>(demo.scene);
  return index < std::size(SceneNames) ? SceneNames[index] : "?";
}

// Redraws the progress line when enough wall time has passed (or at the end).
void reportProgress(bool last) {
  if (!capture.progress) return;
  const auto now = std::chrono::steady_clock::now();
  if (!last && std::chrono::duration<double>(now - capture.reported).count() < ProgressInterval) {
    return;
  }
  capture.reported = now;
  const double wall = std::chrono::duration<double>(now - capture.started).count();
  const double rate = wall > 0 ? double(capture.next) / wall : 0;
  const double left = rate > 0 ? double(capture.frames - capture.next) / rate : 0;
  std::fprintf(stderr, "\rframe %lld/%lld  %-9s  %7.0f fps  %4.0f s left ",
               static_cast<long long>(capture.next), static_cast<long long>(capture.frames),
               sceneName(), rate, left);
  if (last) std::fputc('\n', stderr);
}

// Before the clock moves on, every output frame due before the new time holds the
// picture shown last.
void onTime(uint32_t, uint32_t to, void*) {
  while (capture.next < capture.frames && uint64_t(capture.next) * capture.period < to) {
    if (const char* failed = takeFrame()) writeFailed(failed);
  }
  reportProgress(false);
}

// Keeps the bytes the device played.
void onAudio(const uint8_t* bytes, int length, void*) {
  if (!WAVOUTWrite(capture.wav, bytes, uint64_t(length))) writeFailed(capture.options.wav);
}

// Finishes a failed write from inside the exit handler, where exit may not be called.
[[noreturn]] void finishFailed(const char* what) {
  reportWriteFailure(what);
  discardOutputs();
  std::fflush(nullptr);
  _exit(1);
}

// Plays device buffers until the WAV holds the whole capture; silence pads the rest
// when the device has stopped.
void completeAudio(uint64_t bytes) {
  while (capture.wav->dataBytes < bytes) {
    const uint64_t before = capture.wav->dataBytes;
    HEADLESSPumpAudio();
    if (capture.wav->dataBytes == before) break;
  }
}

// Runs at exit, before SDL_Quit: the frames up to now get the final picture, the
// audio is completed to the capture's length and the files are closed. A run that
// ends with another status (a failure) leaves no files.
void onExit(int status, void*) {
  if (status != 0) {
    discardOutputs();
    return;
  }
  const uint32_t now = HEADLESSTicks();
  while (capture.next < capture.frames && uint64_t(capture.next) * capture.period <= now) {
    if (const char* failed = takeFrame()) finishFailed(failed);
  }
  const uint64_t bytes = wavBytes(capture.next);
  if (capture.wav != nullptr) completeAudio(bytes);
  errno = 0;  // an encoder that fails sets no errno
  if (capture.video != nullptr && !VIDEOOUTFinish(capture.video)) {
    finishFailed(capture.options.video);
  }
  errno = 0;
  if (capture.wav != nullptr && !WAVOUTFinish(capture.wav, bytes)) {
    finishFailed(capture.options.wav);
  }
  VIDEOOUTFree(&capture.video);
  WAVOUTFree(&capture.wav);
  SHOTSFree(&capture.pngs);
  reportProgress(true);
  if (capture.options.stats) {
    std::printf("shown %llu ticked %d frames %lld ms %u scene %s\n",
                static_cast<unsigned long long>(HEADLESSFramesShown()), FPSFrameCount(),
                static_cast<long long>(capture.next), now, sceneName());
  }
}

// Queues the script's keys and the closing Escape at their virtual times.
void queueKeys() {
  for (const ScriptedKey& key : capture.keys) {
    const auto at = static_cast<uint32_t>(key.frame * capture.period);
    if (key.key == nullptr) {
      HEADLESSQueueQuit(at);
    } else {
      HEADLESSQueueKey(at, key.key->symbol, key.key->modifiers);
    }
  }
  HEADLESSQueueKey(static_cast<uint32_t>((capture.frames - 1) * capture.period), SDLK_ESCAPE);
}

}  // namespace

// Checks the options, opens the outputs, scripts the end and runs the show, which
// leaves through its own quit path and the exit handler.
int main(int argc, char** argv) {
  capture.options = parseOptions(argc, argv);
  checkOptions(capture.options);
  SDL_Init(SDL_INIT_NOPARACHUTE);
  std::atexit(SDL_Quit);
  // A dead encoder or a full file-size limit shows as a failed write, not a signal.
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
  on_exit(onExit, nullptr);  // registered after SDL_Quit, so it runs before it
  openOutputs();

  capture.progress = !capture.options.quiet && isatty(STDERR_FILENO);
  capture.started = capture.reported = std::chrono::steady_clock::now();
  if (capture.video != nullptr || capture.pngs != nullptr || capture.progress) {
    HEADLESSSetTimeHook(onTime, nullptr);
  }
  if (capture.wav != nullptr) HEADLESSSetAudioHook(onAudio, nullptr);
  HEADLESSSetWorkTime(static_cast<uint32_t>(capture.options.work));
  queueKeys();

  DemoInit();
  FPSSetTargetRate(capture.options.fps);
  DemoRun(capture.options.scene);
}
