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
#include <exception>
#include <new>

#include "capture_files.h"
#include "capture_options.h"
#include "capture_output.h"
#include "capture_run.h"
#include "capture_signals.h"
#include "outfile.h"
#include "show/cycle.h"
#include "show/demo.h"
#include "platform/fps.h"
#include "headless/headless.h"

Capture capture{};

namespace {

// Ends a capture that a quit signal stopped before its first frame: no file yet.
void stopBeforeStart() {
  if (OUTFILEQuit == 0) return;
  std::fprintf(stderr, "%s: stopped by %s before the first frame\n", CaptureProgram,
               CaptureSignalName(OUTFILEQuit));
  std::exit(128 + OUTFILEQuit);
}

// Ends the capture at the frame reached when a quit signal came: the files hold the
// frames taken so far, whole, and the sound of as many frames.
[[noreturn]] void stopAtSignal() {
  const int signal = OUTFILEQuit;
  if (capture.next <= capture.plan.from) {
    // Nothing written yet: no file is made (ffmpeg's WebM without a frame is not
    // even readable).
    CaptureDiscardOutputs();
    if (capture.progress) std::fputc('\n', stderr);
    stopBeforeStart();
  }
  CaptureFinishOutputs();
  if (capture.progress) std::fputc('\n', stderr);
  std::fprintf(stderr, "%s: stopped by %s after %lld of %lld frames; the files hold those "
               "frames\n", CaptureProgram, CaptureSignalName(signal),
               static_cast<long long>(capture.next), static_cast<long long>(capture.plan.frames));
  std::exit(128 + signal);
}

// Before the clock moves on, every output frame due before the new time holds the
// picture shown last; a quit signal ends the capture here, between two frames.
void onTime(uint32_t, uint32_t to, void*) {
  if (OUTFILEQuit != 0 && !capture.closing) stopAtSignal();
  CaptureTakeFramesUntil(to, false);
  CaptureReportProgress(false);
}

// Keeps the bytes the device played, from the first frame written up to the
// capture's length.
void onAudio(const uint8_t* bytes, int length, void*) {
  if (capture.failed != nullptr) return;
  const CapturePlan& plan = capture.plan;
  const uint64_t played = capture.soundBytes;
  uint64_t kept = std::min(uint64_t(length), CaptureWavBytes(plan.frames, plan.period) - played);
  capture.soundBytes += kept;
  const uint64_t skipped = CaptureWavBytes(plan.from, plan.period);
  const uint64_t passed = played < skipped ? std::min(kept, skipped - played) : 0;
  bytes += passed;
  kept -= passed;
  errno = 0;
  if (capture.wav != nullptr && !WAVOUTWrite(capture.wav, bytes, kept)) {
    CaptureWriteFailed(capture.options.wav);
  }
  errno = 0;
  if (VIDEOOUTHasSound(capture.video) && !VIDEOOUTWriteSound(capture.video, bytes, kept)) {
    CaptureWriteFailed(capture.options.video);
  }
}

// Runs at exit, before SDL_Quit: the frames up to now get the final picture, the
// audio is completed to the capture's length and the files are closed. A run that
// ends with another status (a failure) leaves no files.
void onExit(int status, void*) {
  if (status != 0) {
    CaptureDiscardOutputs();
    return;
  }
  capture.closing = true;
  const uint32_t now = HEADLESSTicks();
  CaptureTakeFramesUntil(now, true);
  CaptureFinishOutputs();
  CaptureReportProgress(true);
  if (capture.options.stats) {
    // Standard output may carry the video or the sound.
    const bool taken =
        CaptureIsStdout(capture.options.video) || CaptureIsStdout(capture.options.wav);
    std::fprintf(taken ? stderr : stdout, "shown %llu ticked %d frames %lld ms %u scene %s\n",
                static_cast<unsigned long long>(HEADLESSFramesShown()), FPSFrameCount(),
                static_cast<long long>(capture.next), now, KEYSSceneName(demo.scene));
  }
}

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
  CaptureDiscardOutputs();
  std::fflush(nullptr);
  _exit(1);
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
  CaptureHoldStandardDescriptors();
  CaptureCatchQuitSignals();  // a quit during the checks (which ask ffmpeg) is kept
  std::set_terminate(onTerminate);  // memory can run out while the options are read
  capture.options = CaptureParseOptions(argc, argv);
  capture.plan = CaptureCheckOptions(capture.options);
  stopBeforeStart();
  CapturePlanGif();  // before anything is opened; its passes' children return here too
  SDL_Init(SDL_INIT_NOPARACHUTE);
  std::atexit(SDL_Quit);
  // A dead encoder or a full file-size limit shows as a failed write, not a signal.
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
  on_exit(onExit, nullptr);  // registered after SDL_Quit, so it runs before it
  DemoProgram = CaptureProgram;
  stopBeforeStart();
  CaptureOpenOutputs();

  capture.progress = !capture.options.quiet && isatty(STDERR_FILENO);
  capture.started = capture.reported = std::chrono::steady_clock::now();
  HEADLESSSetTimeHook(onTime, nullptr);
  if (CaptureKeepsSound()) HEADLESSSetAudioHook(onAudio, nullptr);
  HEADLESSSetWorkTime(static_cast<uint32_t>(capture.options.work));
  queueKeys();

  DemoInit();
  FPSSetTargetRate(capture.options.fps);
  DemoRun(capture.options.scene);
}
