// velk7130-capture: renders the show offline on the headless back end. Virtual time
// runs as fast as the machine can draw; a video frame is taken whenever the clock
// passes an output frame's time, the device's audio goes to a WAV file, and a
// scripted Escape at the last frame ends the show through its own quit path. Every
// failure removes the run's files; a quit signal finishes them at the frame reached.

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <vector>

#include "capture_files.h"
#include "capture_options.h"
#include "capture_output.h"
#include "audio/music.h"
#include "audio/sample.h"
#include "show/cycle.h"
#include "show/demo.h"
#include "platform/fps.h"
#include "headless/headless.h"

namespace {

constexpr double progressInterval = 0.25;      // seconds between progress lines

// Everything the hooks and the exit handler share.
struct Capture {
  Options options;
  CapturePlan plan;
  size_t nextShot;
  VIDEOOUT* video;
  SHOTS* pngs;
  WAVOUT* wav;
  int64_t next;       // the next output frame to take
  uint64_t soundBytes;  // sound the device played, up to the capture's length
  std::vector<uint32_t> scratch;  // the picture when the screen is not its size
  bool progress;
  bool closing;       // the files are being finished: a failure is kept, not acted on
  const char* failed; // the output whose write failed while closing, or null
  int failedError;    // errno of that failure
  std::chrono::steady_clock::time_point started;
  std::chrono::steady_clock::time_point reported;
};

Capture capture{};
volatile sig_atomic_t stopSignal = 0;  // the quit signal received, 0 for none

// Removes every file the run made.
void discardOutputs() {
  VIDEOOUTDiscard(&capture.video);
  WAVOUTDiscard(&capture.wav);
  SHOTSDiscard(&capture.pngs);
}

// Prints the one line that says which output failed and why; an encoder that fails
// leaves no errno behind.
void reportWriteFailure(const char* what, int error) {
  const bool encoder = capture.video != nullptr && capture.video->encoder != nullptr &&
                       what == capture.options.video;
  // ffmpeg says itself why it failed or closed its pipe.
  const bool encoderFailed = encoder && (error == 0 || error == EPIPE);
  const char* reason = encoderFailed ? "ffmpeg reported an error"
                                     : (error != 0 ? std::strerror(error) : "write error");
  if (capture.progress) std::fputc('\n', stderr);
  std::fprintf(stderr, "%s: cannot write %s: %s\n", CaptureProgram, what, reason);
}

// Leaves after a failure once the exit path has begun: one line, no files, status 1.
[[noreturn]] void abandon(const char* what, int error) {
  reportWriteFailure(what, error);
  discardOutputs();
  std::fflush(nullptr);
  _exit(1);
}

// A failed write. Before the exit path it reports and exits 1, and the exit handler
// removes the files; inside it, where exit may not be called again, the first
// failure is kept for the handler to act on.
void writeFailed(const char* what) {
  const int error = errno;
  if (capture.closing) {
    if (capture.failed == nullptr) {
      capture.failed = what;
      capture.failedError = error;
    }
    return;
  }
  reportWriteFailure(what, error);
  std::exit(1);
}

// Creates the output files; a failure removes those already made.
void openOutputs() {
  const Options& options = capture.options;
  const CapturePlan& plan = capture.plan;
  errno = 0;
  if (options.video != nullptr) {
    capture.video = VIDEOOUTOpen(options.video, plan.picture, plan.videoSound);
    if (capture.video == nullptr) writeFailed(options.video);
  }
  if (options.png != nullptr) {
    capture.pngs = SHOTSOpen(options.png);
    if (capture.pngs == nullptr) writeFailed(options.png);
  }
  if (options.wav != nullptr) {
    capture.wav = WAVOUTOpen(options.wav, CaptureWavBytes(plan.frames, plan.period));
    if (capture.wav == nullptr) writeFailed(options.wav);
  }
}

// The picture on the screen now, at the capture's size (black where the screen
// does not reach, all black before the first video mode).
const uint32_t* currentPicture() {
  const SDL_Surface* screen = HEADLESSScreen();
  const PICTURE& picture = capture.plan.picture;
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
  const std::vector<int64_t>& shots = capture.plan.shots;
  while (capture.nextShot < shots.size() && shots[capture.nextShot] < frame) ++capture.nextShot;
  return capture.nextShot < shots.size() && shots[capture.nextShot] == frame;
}

// Prints the music loop's 44100 values hashed as 64-bit FNV-1a over their
// little-endian bytes, as the page's test mode does.
void printLoopHash(int64_t frame) {
  const SAMPLE* loop = demo.music != nullptr ? demo.music->mix : nullptr;
  if (loop == nullptr) return;
  uint64_t hash = 14695981039346656037ull;
  for (int32_t i = 0; i < loop->length; ++i) {
    for (int shift = 0; shift < 32; shift += 8) {
      hash ^= (static_cast<uint32_t>(loop->samples[i]) >> shift) & 0xFFu;
      hash *= 1099511628211ull;
    }
  }
  std::printf("loop %lld %016llx\n", static_cast<long long>(frame),
              static_cast<unsigned long long>(hash));
}

// Writes the next output frame from the picture now on screen; returns the name of
// the output that failed, or null.
const char* takeFrame() {
  const int64_t frame = capture.next++;
  if (capture.video == nullptr && capture.pngs == nullptr) return nullptr;
  const uint32_t* pixels = currentPicture();
  errno = 0;
  if (capture.video != nullptr && !VIDEOOUTWrite(capture.video, pixels)) {
    return capture.options.video;
  }
  if (!isShot(frame)) return nullptr;
  errno = 0;
  if (!SHOTSWrite(capture.pngs, frame, pixels, capture.plan.picture)) return capture.options.png;
  if (capture.options.loopHashes) printLoopHash(frame);
  return nullptr;
}

// Redraws the progress line when enough wall time has passed (or at the end).
void reportProgress(bool last) {
  if (!capture.progress) return;
  const auto now = std::chrono::steady_clock::now();
  if (!last && std::chrono::duration<double>(now - capture.reported).count() < progressInterval) {
    return;
  }
  capture.reported = now;
  const double wall = std::chrono::duration<double>(now - capture.started).count();
  const double rate = wall > 0 ? double(capture.next) / wall : 0;
  const double left = rate > 0 ? double(capture.plan.frames - capture.next) / rate : 0;
  std::fprintf(stderr, "\rframe %lld/%lld  %-9s  %7.0f fps  %4.0f s left ",
               static_cast<long long>(capture.next), static_cast<long long>(capture.plan.frames),
               KEYSSceneName(demo.scene), rate, left);
  if (last) std::fputc('\n', stderr);
}

// Takes every output frame due before (or, with `through`, at) the virtual time.
void takeFramesUntil(uint64_t time, bool through) {
  const CapturePlan& plan = capture.plan;
  while (capture.next < plan.frames) {
    const uint64_t at = uint64_t(capture.next) * plan.period;
    if (at > time || (at == time && !through)) break;
    if (const char* failed = takeFrame()) {
      writeFailed(failed);
      if (capture.failed != nullptr) abandon(capture.failed, capture.failedError);
    }
  }
}

// Whether an output takes the sound.
bool keepsSound() { return capture.wav != nullptr || VIDEOOUTHasSound(capture.video); }

// Plays device buffers until the sound outputs hold that many bytes; silence pads
// the rest when the device has stopped.
void completeAudio(uint64_t bytes) {
  while (capture.soundBytes < bytes && capture.failed == nullptr) {
    const uint64_t before = capture.soundBytes;
    HEADLESSPumpAudio();
    if (capture.soundBytes == before) break;
  }
}

// Finishes every file with the frames taken so far and the sound of as many frames,
// and closes it; on any failure leaves with status 1 and no files.
void finishOutputs() {
  capture.closing = true;
  const uint64_t bytes = CaptureWavBytes(capture.next, capture.plan.period);
  if (keepsSound()) completeAudio(bytes);
  if (capture.failed != nullptr) abandon(capture.failed, capture.failedError);
  errno = 0;  // an encoder that fails sets no errno
  if (capture.video != nullptr && !VIDEOOUTFinish(capture.video, bytes)) {
    abandon(capture.options.video, errno);
  }
  errno = 0;
  if (capture.wav != nullptr && !WAVOUTFinish(capture.wav, bytes)) {
    abandon(capture.options.wav, errno);
  }
  VIDEOOUTFree(&capture.video);
  WAVOUTFree(&capture.wav);
  SHOTSFree(&capture.pngs);
}

// The name of a quit signal.
const char* signalName(int signal) {
  switch (signal) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
  }
  return "a signal";
}

// Ends the capture at the frame reached when a quit signal came: the files hold the
// frames taken so far, whole, and the sound of as many frames.
[[noreturn]] void stopAtSignal() {
  const int signal = stopSignal;
  finishOutputs();
  if (capture.progress) std::fputc('\n', stderr);
  std::fprintf(stderr, "%s: stopped by %s after %lld of %lld frames; the files hold those "
               "frames\n", CaptureProgram, signalName(signal),
               static_cast<long long>(capture.next), static_cast<long long>(capture.plan.frames));
  std::exit(128 + signal);
}

// Before the clock moves on, every output frame due before the new time holds the
// picture shown last; a quit signal ends the capture here, between two frames.
void onTime(uint32_t, uint32_t to, void*) {
  if (stopSignal != 0 && !capture.closing) stopAtSignal();
  takeFramesUntil(to, false);
  reportProgress(false);
}

// Keeps the bytes the device played, up to the capture's length.
void onAudio(const uint8_t* bytes, int length, void*) {
  if (capture.failed != nullptr) return;
  const CapturePlan& plan = capture.plan;
  const uint64_t kept = std::min(uint64_t(length),
                                 CaptureWavBytes(plan.frames, plan.period) - capture.soundBytes);
  capture.soundBytes += kept;
  errno = 0;
  if (capture.wav != nullptr && !WAVOUTWrite(capture.wav, bytes, kept)) {
    writeFailed(capture.options.wav);
  }
  errno = 0;
  if (VIDEOOUTHasSound(capture.video) && !VIDEOOUTWriteSound(capture.video, bytes, kept)) {
    writeFailed(capture.options.video);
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
  capture.closing = true;
  const uint32_t now = HEADLESSTicks();
  takeFramesUntil(now, true);
  finishOutputs();
  reportProgress(true);
  if (capture.options.stats) {
    // Standard output may carry the video or the sound.
    const bool taken =
        CaptureIsStdout(capture.options.video) || CaptureIsStdout(capture.options.wav);
    std::fprintf(taken ? stderr : stdout, "shown %llu ticked %d frames %lld ms %u scene %s\n",
                static_cast<unsigned long long>(HEADLESSFramesShown()), FPSFrameCount(),
                static_cast<long long>(capture.next), now, KEYSSceneName(demo.scene));
  }
}

// Notes a quit signal; the capture stops at the next move of the clock.
void onSignal(int signal) { stopSignal = signal; }

// An exception nothing caught (memory ran out in the run's own bookkeeping): one
// line naming it, no files, status 1.
[[noreturn]] void onTerminate() {
  const char* reason = "an internal error";
  try {
    if (std::exception_ptr current = std::current_exception()) std::rethrow_exception(current);
  } catch (const std::bad_alloc&) {
    reason = "out of memory";
  } catch (...) {
  }
  if (capture.progress) std::fputc('\n', stderr);
  std::fprintf(stderr, "%s: cannot go on: %s\n", CaptureProgram, reason);
  discardOutputs();
  std::fflush(nullptr);
  _exit(1);
}

// Catches the quit signals; system calls they interrupt carry on.
void catchQuitSignals() {
  struct sigaction action {};
  action.sa_handler = onSignal;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
}

// Queues the script's keys and the closing Escape at their virtual times.
void queueKeys() {
  const CapturePlan& plan = capture.plan;
  KEYSQueueScript(plan.keys, plan.period);
  HEADLESSQueueKey(static_cast<uint32_t>((plan.frames - 1) * plan.period), SDLK_ESCAPE);
}

}  // namespace

// Checks the options, opens the outputs, scripts the end and runs the show, which
// leaves through its own quit path and the exit handler.
int main(int argc, char** argv) {
  capture.options = CaptureParseOptions(argc, argv);
  capture.plan = CaptureCheckOptions(capture.options);
  SDL_Init(SDL_INIT_NOPARACHUTE);
  std::atexit(SDL_Quit);
  // A dead encoder or a full file-size limit shows as a failed write, not a signal.
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
  on_exit(onExit, nullptr);  // registered after SDL_Quit, so it runs before it
  std::set_terminate(onTerminate);
  DemoProgram = CaptureProgram;
  catchQuitSignals();
  openOutputs();

  capture.progress = !capture.options.quiet && isatty(STDERR_FILENO);
  capture.started = capture.reported = std::chrono::steady_clock::now();
  HEADLESSSetTimeHook(onTime, nullptr);
  if (keepsSound()) HEADLESSSetAudioHook(onAudio, nullptr);
  HEADLESSSetWorkTime(static_cast<uint32_t>(capture.options.work));
  queueKeys();

  DemoInit();
  FPSSetTargetRate(capture.options.fps);
  DemoRun(capture.options.scene);
}
