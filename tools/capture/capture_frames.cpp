// The frames of the run: the picture on the screen taken at each output frame's
// time into the video and the PNG shots, and the progress line.

#include "capture_run.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>

#include "audio/music.h"
#include "audio/sample.h"
#include "headless/headless.h"
#include "keys.h"
#include "show/demo.h"

namespace {

constexpr double progressInterval = 0.25;      // seconds between progress lines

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

// Writes the next output frame from the picture now on screen (a frame before the
// first one written only passes); returns the name of the output that failed, or null.
const char* takeFrame() {
  const int64_t frame = capture.next++;
  if (frame < capture.plan.from) return nullptr;
  if (capture.pass != nullptr) capture.pass(frame, currentPicture());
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

}  // namespace

void CaptureReportProgress(bool last) {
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

void CaptureTakeFramesUntil(uint64_t time, bool through) {
  const CapturePlan& plan = capture.plan;
  while (capture.next < plan.frames) {
    const uint64_t at = uint64_t(capture.next) * plan.period;
    if (at > time || (at == time && !through)) break;
    if (const char* failed = takeFrame()) {
      CaptureWriteFailed(failed);
      if (capture.failed != nullptr) CaptureAbandon(capture.failed, capture.failedError);
    }
  }
}
