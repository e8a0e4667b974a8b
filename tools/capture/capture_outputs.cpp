// The run's outputs: opened at the start, finished at the end or at a quit signal,
// and removed after any failure.

#include "capture_run.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "capture_child.h"
#include "capture_container.h"
#include "capture_encoder.h"
#include "capture_files.h"
#include "headless/headless.h"
#include "outfile.h"

namespace {

// Whether the output is the video that ffmpeg encodes.
bool isEncoded(const char* what) {
  return what == capture.options.video && ENCODEREncodes(VIDEOOUTKind(what));
}

// Prints the one line that says which output failed and why: the errno of a write,
// or for the encoded video how ffmpeg ended or stalled, or why its file is not whole.
void reportWriteFailure(const char* what, int error) {
  const char* reason = OUTFILEReason(error);
  if (isEncoded(what) && CHILDFailure()[0] != '\0') {
    reason = CHILDFailure();
  } else if (isEncoded(what) && (error == 0 || error == EPIPE)) {
    reason = "ffmpeg reported an error";
  } else if (error == EINTR && OUTFILEQuit != 0) {
    reason = "no program read it when the quit signal came";
  }
  if (capture.progress) std::fputc('\n', stderr);
  std::fprintf(stderr, "%s: cannot write %s: %s\n", CaptureProgram, what, reason);
}

// Whether the directory exists or its nearest existing ancestor is a directory, so
// that making it can succeed; errno on false.
bool directoryCanBeMade(const char* path) {
  std::string at(path);
  struct stat info;
  while (stat(at.c_str(), &info) != 0) {
    const size_t slash = at.find_last_of('/', at.size() > 1 ? at.size() - 2 : 0);
    if (errno != ENOENT || slash == std::string::npos) return errno == ENOENT;
    at.resize(slash == 0 ? 1 : slash);
  }
  if (S_ISDIR(info.st_mode)) return true;
  errno = ENOTDIR;
  return false;
}

// Exits 1 before any output is made or truncated unless every one can be written:
// a typo in one path must not cost the file another path names.
void checkOutputs() {
  const Options& options = capture.options;
  for (const char* path : {options.video, options.wav}) {
    if (path == nullptr || CaptureIsStdout(path)) continue;
    errno = 0;
    if (!OUTFILECheck(path)) CaptureWriteFailed(path);
  }
  struct stat info;
  if (options.video != nullptr && isEncoded(options.video) && stat(options.video, &info) == 0 &&
      !S_ISREG(info.st_mode)) {
    // ffmpeg seeks back to finish these files, and the capture reads them back.
    CHILDSetFailure("an MP4, GIF or WebM is written to a regular file, not a FIFO or device");
    errno = 0;
    CaptureWriteFailed(options.video);
  }
  if (options.png != nullptr && !directoryCanBeMade(options.png)) CaptureWriteFailed(options.png);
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
  checkOutputs();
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
  // ffmpeg's status alone is not enough: it exits 0 after some failed writes.
  const char* video = capture.options.video;
  if (capture.video != nullptr && isEncoded(video)) {
    if (const char* problem = CONTAINERCheck(VIDEOOUTKind(video), video)) {
      CHILDSetFailure("%s", problem);
      CaptureAbandon(video, 0);
    }
  }
  errno = 0;
  if (capture.wav != nullptr && !WAVOUTFinish(capture.wav, kept)) {
    CaptureAbandon(capture.options.wav, errno);
  }
  VIDEOOUTFree(&capture.video);
  WAVOUTFree(&capture.wav);
  SHOTSFree(&capture.pngs);
}
