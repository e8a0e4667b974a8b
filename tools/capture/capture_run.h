// The capture's run, shared by its parts: the state the hooks and the exit handler
// share (capture.cpp), the outputs opened, failed, finished or discarded
// (capture_outputs.cpp), the frames taken from the screen (capture_frames.cpp) and a
// GIF's first passes (capture_gif.cpp).
#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

#include "capture_options.h"
#include "capture_output.h"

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
  // In a first pass of a GIF, sees each frame written before it is written.
  void (*pass)(int64_t frame, const uint32_t* pixels);
};

extern Capture capture;

// Removes every file the run made.
void CaptureDiscardOutputs();
// Leaves after a failure once the exit path has begun: one line, no files, status 1.
[[noreturn]] void CaptureAbandon(const char* what, int error);
// A failed write (errno says why). Before the exit path it reports and exits 1, and
// the exit handler removes the files; inside it, where exit may not be called
// again, the first failure is kept for the handler to act on.
void CaptureWriteFailed(const char* what);
// Creates the output files; a failure removes those already made.
void CaptureOpenOutputs();
// Whether an output takes the sound.
bool CaptureKeepsSound();
// Finishes every file with the frames taken so far and the sound of as many frames,
// and closes it; on any failure leaves with status 1 and no files.
void CaptureFinishOutputs();

// Runs the first passes a GIF needs before the capture: its colours, and with
// --max-size its trial captures; the plan gets the palette, scale and rate found. A
// pass's child process returns from it and runs the capture as the pass.
void CapturePlanGif();

// Takes every output frame due before (or, with `through`, at) the virtual time.
void CaptureTakeFramesUntil(uint64_t time, bool through);
// Redraws the progress line when enough wall time has passed (or at the end).
void CaptureReportProgress(bool last);
