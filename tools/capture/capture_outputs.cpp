// The run's outputs: opened at the start, finished at the end or at a quit signal,
// and removed after any failure.

#include "capture_run.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "headless/headless.h"

namespace {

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

// Plays device buffers until the sound outputs hold that many bytes; silence pads
// the rest when the device has stopped.
void completeAudio(uint64_t bytes) {
  while (capture.soundBytes < bytes && capture.failed == nullptr) {
    const uint64_t before = capture.soundBytes;
    HEADLESSPumpAudio();
    if (capture.soundBytes == before) break;
  }
}

}  // namespace

void CaptureDiscardOutputs() {
  VIDEOOUTDiscard(&capture.video);
  WAVOUTDiscard(&capture.wav);
  SHOTSDiscard(&capture.pngs);
}

[[noreturn]] void CaptureAbandon(const char* what, int error) {
  reportWriteFailure(what, error);
  CaptureDiscardOutputs();
  std::fflush(nullptr);
  _exit(1);
}

void CaptureWriteFailed(const char* what) {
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

void CaptureOpenOutputs() {
  const Options& options = capture.options;
  const CapturePlan& plan = capture.plan;
  errno = 0;
  if (options.video != nullptr) {
    capture.video = VIDEOOUTOpen(options.video, plan.picture, plan.videoSound, &plan.style);
    if (capture.video == nullptr) CaptureWriteFailed(options.video);
  }
  if (options.png != nullptr) {
    capture.pngs = SHOTSOpen(options.png);
    if (capture.pngs == nullptr) CaptureWriteFailed(options.png);
  }
  if (options.wav != nullptr) {
    capture.wav = WAVOUTOpen(options.wav, CaptureKeptSound(plan, plan.frames));
    if (capture.wav == nullptr) CaptureWriteFailed(options.wav);
  }
}

bool CaptureKeepsSound() { return capture.wav != nullptr || VIDEOOUTHasSound(capture.video); }


void CaptureFinishOutputs() {
  capture.closing = true;
  const uint64_t bytes = CaptureWavBytes(capture.next, capture.plan.period);
  if (CaptureKeepsSound()) completeAudio(bytes);
  if (capture.failed != nullptr) CaptureAbandon(capture.failed, capture.failedError);
  const uint64_t kept = CaptureKeptSound(capture.plan, capture.next);
  errno = 0;  // an encoder that fails sets no errno
  if (capture.video != nullptr && !VIDEOOUTFinish(capture.video, kept)) {
    CaptureAbandon(capture.options.video, errno);
  }
  errno = 0;
  if (capture.wav != nullptr && !WAVOUTFinish(capture.wav, kept)) {
    CaptureAbandon(capture.options.wav, errno);
  }
  VIDEOOUTFree(&capture.video);
  WAVOUTFree(&capture.wav);
  SHOTSFree(&capture.pngs);
}
