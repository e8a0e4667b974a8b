// The first passes of a GIF capture. The show is deterministic, so a child process
// can run it ahead of the capture: one pass finds the colours of the frames the GIF
// keeps, so that a clip of at most 256 colours gets one exact palette; with
// --max-size, trial captures find the largest scale, then the frame rate, whose GIF
// fits. The capture itself then runs as planned.

#include "capture_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "capture_files.h"

namespace {

constexpr int tooBig = 3;          // a trial's status when its file passed the limit
constexpr int colourCount = 1 << 24;

// What the colour pass sends back: the colours of the frames at each GIF rate, when
// they number at most 256.
struct Colours {
  int32_t count[2];        // -1 for more than 256
  uint32_t list[2][256];
};

// The pass the child runs, and where it reports.
struct Pass {
  struct sigaction saved[3];  // the quit signals' actions outside the passes
  int step[2];             // the frames of the fine and the coarse rate
  std::vector<uint64_t> seen[2];  // a bit for each 24-bit colour
  Colours colours;
  int report;              // the colour pass's pipe to the parent
  int alive[2];            // closed by the parent to stop the child
  const char* path;        // a trial's file
  uint64_t limit;
};

Pass pass{};
volatile sig_atomic_t stopSignal = 0;

// Whether the parent has closed its end of the pipe that keeps the child going.
bool stopped() {
  pollfd end{pass.alive[0], POLLIN, 0};
  return poll(&end, 1, 0) > 0;
}

// Whether the output frame is one of those a GIF of that step keeps.
bool kept(int64_t frame, int step) { return (frame - capture.plan.from) % step == 0; }

// Notes the frame's colours for each rate that keeps it; at the last frame either
// rate keeps, sends the colours to the parent and ends the child.
void noteColours(int64_t frame, const uint32_t* pixels) {
  if (stopped()) _exit(1);
  const PICTURE& picture = capture.plan.picture;
  for (int rate = 0; rate < 2; ++rate) {
    if (!kept(frame, pass.step[rate]) || pass.colours.count[rate] < 0) continue;
    std::vector<uint64_t>& seen = pass.seen[rate];
    int32_t& count = pass.colours.count[rate];
    for (size_t i = 0; i < size_t(picture.width) * picture.height && count >= 0; ++i) {
      const uint32_t colour = pixels[i] & 0x00FFFFFFu;
      uint64_t& word = seen[colour >> 6];
      const uint64_t bit = uint64_t(1) << (colour & 63);
      if ((word & bit) != 0) continue;
      word |= bit;
      if (count == 256) {
        count = -1;
      } else {
        pass.colours.list[rate][count++] = colour;
      }
    }
  }
  const int64_t last = capture.plan.frames - 1;
  if (last - frame >= pass.step[0]) return;  // a frame the fine rate keeps is still to come
  const bool sent = write(pass.report, &pass.colours, sizeof pass.colours) ==
                    ssize_t(sizeof pass.colours);
  _exit(sent ? 0 : 1);
}

// Stops a trial whose file has passed the limit: ffmpeg is stopped and the file
// removed before the child ends.
void watchSize(int64_t, const uint32_t*) {
  struct stat info;
  const bool big = stat(pass.path, &info) == 0 && uint64_t(info.st_size) > pass.limit;
  if (!big && !stopped()) return;
  VIDEOOUTDiscard(&capture.video);
  _exit(big ? tooBig : 1);
}

void onSignal(int signal) { stopSignal = signal; }

// Sets or restores the quit signals' actions around the passes.
void catchSignals(bool on) {
  struct sigaction (&saved)[3] = pass.saved;
  const int signals[] = {SIGINT, SIGTERM, SIGHUP};
  struct sigaction action {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  for (int i = 0; i < 3; ++i) {
    if (on) {
      // One ignored at start (nohup) stays ignored through the passes too.
      sigaction(signals[i], nullptr, &saved[i]);
      if (saved[i].sa_handler != SIG_IGN) sigaction(signals[i], &action, nullptr);
    } else {
      sigaction(signals[i], &saved[i], nullptr);
    }
  }
}

// The child's side of a pass: it keeps no output but the one under trial, draws no
// progress line and goes on into the capture's run. The quit signals are held off,
// so that a Ctrl-C, which reaches the child too, stops it through the parent alone.
void becomePass(void (*watch)(int64_t, const uint32_t*)) {
  catchSignals(false);
  sigset_t quits;
  sigemptyset(&quits);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&quits, signal);
  sigprocmask(SIG_BLOCK, &quits, nullptr);
  Options& options = capture.options;
  options.png = nullptr;
  options.wav = nullptr;
  options.quiet = true;
  options.stats = false;
  options.loopHashes = false;
  capture.pass = watch;
}

// Waits for the child; a quit signal meanwhile stops it at its next frame (a child
// that has not ended a second later, stopped or stuck, is killed), and once it has
// ended the capture stops with 128 + the signal and no file.
int waitFor(pid_t child) {
  constexpr int graceMilliseconds = 1000;
  constexpr int sliceMilliseconds = 20;
  int status = 0;
  int waited = 0;  // milliseconds since the quit signal was seen
  for (;;) {
    const pid_t got = waitpid(child, &status, stopSignal != 0 ? WNOHANG : 0);
    if (got == child) break;
    if (got < 0 && errno != EINTR) return -1;
    if (stopSignal == 0) continue;
    if (pass.alive[1] >= 0) close(pass.alive[1]);
    pass.alive[1] = -1;
    if (waited >= graceMilliseconds) kill(child, SIGKILL);
    poll(nullptr, 0, sliceMilliseconds);
    waited += sliceMilliseconds;
  }
  if (pass.alive[1] >= 0) close(pass.alive[1]);
  pass.alive[1] = -1;
  if (stopSignal != 0) {
    if (pass.path != nullptr) CaptureRemoveFile(pass.path);
    std::fprintf(stderr, "%s: stopped by SIG%s while planning the GIF; no file made\n",
                 CaptureProgram, sigabbrev_np(stopSignal));
    std::exit(128 + stopSignal);
  }
  return status;
}

// Exits 1 after a pass that failed; a child that exited 1 has said why itself.
[[noreturn]] void passFailed(int status, const char* what) {
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 1) {
    std::fprintf(stderr, "%s: cannot %s: the pass through the show ended with %s %d\n",
                 CaptureProgram, what, WIFSIGNALED(status) ? "signal" : "status",
                 WIFSIGNALED(status) ? WTERMSIG(status) : WEXITSTATUS(status));
  }
  if (pass.path != nullptr) CaptureRemoveFile(pass.path);
  std::exit(1);
}

// Forks the child of a pass; returns in the child with 0, in the parent with its id.
pid_t forkPass() {
  std::fflush(nullptr);
  const pid_t child = pipe2(pass.alive, O_CLOEXEC) == 0 ? fork() : -1;
  if (child < 0) {
    std::fprintf(stderr, "%s: cannot start the GIF's first pass: %s\n", CaptureProgram,
                 std::strerror(errno));
    std::exit(1);
  }
  close(pass.alive[child == 0 ? 1 : 0]);
  return child;
}

// Runs the colour pass for the two rates; returns in the child, which goes on to
// run the show, with false.
bool findColours(Colours& colours) {
  int ends[2];
  if (pipe(ends) != 0) {
    std::fprintf(stderr, "%s: cannot start the GIF's first pass: %s\n", CaptureProgram,
                 std::strerror(errno));
    std::exit(1);
  }
  const pid_t child = forkPass();
  if (child == 0) {
    close(ends[0]);
    pass.report = ends[1];
    for (auto& seen : pass.seen) seen.assign(colourCount / 64, 0);
    becomePass(noteColours);
    capture.options.video = nullptr;
    return false;
  }
  close(ends[1]);
  size_t got = 0;
  auto* bytes = reinterpret_cast<char*>(&colours);
  while (got < sizeof colours) {
    const ssize_t n = read(ends[0], bytes + got, sizeof colours - got);
    if (n > 0) got += size_t(n);
    if (n == 0 || (n < 0 && (errno != EINTR || stopSignal != 0))) break;
  }
  close(ends[0]);
  const int status = waitFor(child);
  if (status != 0 || (got != 0 && got != sizeof colours)) {
    passFailed(status, "find the GIF's colours");
  }
  // A show that a scripted quit ended before the last frame sent nothing: each frame
  // then gets a palette of its own.
  if (got == 0) colours.count[0] = colours.count[1] = -1;
  return true;
}

// Sets the GIF's palette from the colours of its rate, or none when they are too many.
void setPalette(const Colours& colours, int rate, VIDEOSTYLE& style) {
  style.paletteSize = std::max(colours.count[rate], 0);
  std::copy_n(colours.list[rate], style.paletteSize, style.palette);
  std::sort(style.palette, style.palette + style.paletteSize);
}

// A trial capture of the GIF at the scale and rate; true when its file fits. Returns
// in the child, which goes on to run it, with `child` set.
bool fits(int scale, int rate, const Colours& colours, bool& child) {
  CapturePlan& plan = capture.plan;
  plan.picture.scale = scale;
  plan.style.gifStep = pass.step[rate];
  setPalette(colours, rate, plan.style);
  // The file of an earlier trial (or the one the capture replaces) would read as
  // this trial's until ffmpeg truncates it.
  CaptureRemoveFile(pass.path);
  const pid_t pid = forkPass();
  if (pid == 0) {
    child = true;
    becomePass(watchSize);
    return false;
  }
  const int status = waitFor(pid);
  if (WIFEXITED(status) && WEXITSTATUS(status) == tooBig) return false;
  if (status != 0) passFailed(status, "try the GIF's size");
  struct stat info;
  return stat(pass.path, &info) == 0 && uint64_t(info.st_size) <= pass.limit;
}

// The largest scale whose GIF fits at the rate, 0 for none; sizes grow with the
// scale. Returns in a trial's child with `child` set.
int largestScale(const std::vector<int>& scales, int rate, const Colours& colours, bool& child) {
  int low = 0, high = int(scales.size());  // scales[low..high) untried, ascending
  int best = 0;
  while (low < high && !child) {
    const int middle = (low + high) / 2;
    if (fits(scales[size_t(middle)], rate, colours, child)) {
      best = scales[size_t(middle)];
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return best;
}

}  // namespace

void CapturePlanGif() {
  CapturePlan& plan = capture.plan;
  if (VIDEOOUTKind(capture.options.video) != VideoKind::GIF) return;
  catchSignals(true);
  // --max-size may choose 25 or 12.5 frames per second unless --gif-fps was given;
  // the colours of both are found in one pass.
  const bool twoRates = plan.maxBytes != 0 && capture.options.gifFps2 == 0;
  pass.step[0] = twoRates ? plan.picture.rate / 25 : plan.style.gifStep;
  pass.step[1] = twoRates ? 2 * pass.step[0] : pass.step[0];
  Colours colours{};
  if (!findColours(colours)) return;  // the child
  if (plan.maxBytes == 0) {
    setPalette(colours, 0, plan.style);
    catchSignals(false);
    return;
  }
  pass.path = capture.options.video;
  pass.limit = plan.maxBytes;
  std::vector<int> scales;
  for (int scale = 1; scale <= CaptureMaxScale; ++scale) {
    if (capture.options.scale == 0 || scale == plan.picture.scale) scales.push_back(scale);
  }
  bool child = false;
  // The scale first, at the lower rate; then the higher rate at that scale.
  const int scale = largestScale(scales, 1, colours, child);
  if (child) return;
  if (scale == 0) {
    CaptureRemoveFile(pass.path);
    std::fprintf(stderr, "%s: --max-size %s: even at scale %d and %g frames per second the "
                 "GIF is larger\n", CaptureProgram, capture.options.maxSize, scales.front(),
                 plan.picture.rate / double(pass.step[1]));
    std::exit(1);
  }
  const bool higher = twoRates && fits(scale, 0, colours, child);
  if (child) return;
  const int rate = higher ? 0 : 1;
  plan.picture.scale = scale;
  plan.style.gifStep = pass.step[rate];
  setPalette(colours, rate, plan.style);
  pass.path = nullptr;
  catchSignals(false);
  std::fprintf(stderr, "%s: --max-size %s: scale %d (%d x %d) at %g frames per second\n",
               CaptureProgram, capture.options.maxSize, scale, plan.picture.width * scale,
               plan.picture.height * scale, plan.picture.rate / double(plan.style.gifStep));
}
