// The encoder's process: starting ffmpeg, the two pipes that feed it, and the raw
// frames it reads (its arguments are built in capture_encoder_args.cpp).
//
// Frames and sound reach ffmpeg in step: a frame is sent only once the sound has
// passed its end. ffmpeg opens its inputs one after the other and reads little of
// each before it reads them side by side; were a frame sent before its sound, the
// capture could block on a full frame pipe while ffmpeg waits for sound that the
// capture has not made yet.

#include "capture_encoder.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "outfile.h"

namespace {

constexpr int heldFrames = 16;            // at most this many frames wait for sound
constexpr int waitSliceMilliseconds = 100;  // between two looks at a blocked ffmpeg
constexpr int listingSeconds = 10;  // for `ffmpeg -encoders` to answer
constexpr int soundPipeBytes = 1 << 20;   // about 12 s of sound in flight
constexpr uint64_t soundRate = 44100;
constexpr uint64_t soundFrameBytes = 2;   // mono, 16 bits

// Writes everything or fails; waits while the pipe is full, as long as ffmpeg is
// alive and making progress (a quit signal shortens that wait to a moment).
bool writeAll(CHILD* child, int fd, const void* data, size_t length) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  while (length > 0) {
    const ssize_t written = write(fd, bytes, length);
    if (written > 0) {
      bytes += written;
      length -= size_t(written);
      CHILDProgressed(child);
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && errno == EPIPE) {
      // ffmpeg closed its input: how it ended is the reason.
      if (CHILDReap(child)) CHILDSetFailure("ffmpeg ended before it had read everything");
      errno = 0;
      return false;
    }
    if (written < 0 && errno != EAGAIN) return false;
    pollfd wait{fd, POLLOUT, 0};
    poll(&wait, 1, waitSliceMilliseconds);
    if (!CHILDWorking(child)) {
      errno = 0;  // the reason is the child's
      return false;
    }
  }
  return true;
}

// Closes a descriptor once.
void closeOnce(int* fd) {
  if (*fd >= 0) close(*fd);
  *fd = -1;
}

// Enlarges and sends one picture.
bool sendFrame(ENCODER* encoder, const uint32_t* pixels) {
  ENCODERFillRaw(pixels, encoder->picture, encoder->raw);
  ++encoder->framesWritten;
  return writeAll(&encoder->child, encoder->frames, encoder->raw, encoder->rawBytes);
}

// The held picture `index` places after the oldest.
uint32_t* heldPicture(ENCODER* encoder, int index) {
  const size_t pixels = size_t(encoder->picture.width) * encoder->picture.height;
  return encoder->held + size_t((encoder->heldFirst + index) % heldFrames) * pixels;
}

// Sends the oldest held picture.
bool sendOldest(ENCODER* encoder) {
  const uint32_t* oldest = heldPicture(encoder, 0);
  encoder->heldFirst = (encoder->heldFirst + 1) % heldFrames;
  --encoder->heldCount;
  return sendFrame(encoder, oldest);
}

// Sends the held pictures whose sound has been written.
bool sendReady(ENCODER* encoder) {
  while (encoder->heldCount > 0 &&
         uint64_t(encoder->framesWritten + 1) * encoder->soundPerFrame <= encoder->soundBytes) {
    if (!sendOldest(encoder)) return false;
  }
  return true;
}

// Frees the encoder's memory and record.
void freeEncoder(ENCODER** encoder) {
  std::free((*encoder)->held);
  std::free((*encoder)->raw);
  std::free(*encoder);
  *encoder = nullptr;
}

// Reads what `ffmpeg -encoders` lists; false with the reason set when it fails, hangs
// or a quit signal comes.
bool listEncoders(std::string* listing) {
  int ends[2];
  if (!CHILDPipe(ends)) {
    CHILDSetFailure("cannot make a pipe: %s", std::strerror(errno));
    return false;
  }
  const int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
  CHILD child;
  const bool started =
      null >= 0 && CHILDStart(&child, {"ffmpeg", "-hide_banner", "-loglevel", "error", "-encoders"},
                              null, -1, 0, ends[1]);
  const int error = errno;
  if (null >= 0) close(null);
  close(ends[1]);
  if (!started) {
    close(ends[0]);
    CHILDSetFailure("cannot start ffmpeg: %s", std::strerror(error));
    return false;
  }
  fcntl(ends[0], F_SETFL, fcntl(ends[0], F_GETFL) | O_NONBLOCK);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(listingSeconds);
  char chunk[4096];
  for (;;) {
    const ssize_t got = read(ends[0], chunk, sizeof chunk);
    if (got > 0) {
      listing->append(chunk, size_t(got));
      continue;
    }
    if (got == 0 || (errno != EAGAIN && errno != EINTR)) break;
    if (OUTFILEQuit != 0 || std::chrono::steady_clock::now() >= deadline) {
      close(ends[0]);
      CHILDKill(&child);
      CHILDSetFailure("ffmpeg -encoders gave no answer within %d s", listingSeconds);
      return false;
    }
    pollfd wait{ends[0], POLLIN, 0};
    poll(&wait, 1, waitSliceMilliseconds);
  }
  close(ends[0]);
  return CHILDReap(&child);
}

}  // namespace

bool ENCODERHas(const char* encoder) {
  static std::string listing;
  static bool listed = false;
  if (!listed) {
    // A quit signal during the question stops the capture right after its checks.
    if (!listEncoders(&listing)) return OUTFILEQuit != 0;
    listed = true;
  }
  return listing.find(std::string(" ") + encoder + " ") != std::string::npos;
}

ENCODER* ENCODERStart(const ENCODERJOB& job) {
  const PICTURE& picture = job.picture;
  auto* encoder = static_cast<ENCODER*>(std::calloc(1, sizeof(ENCODER)));
  if (encoder == nullptr) return nullptr;
  encoder->frames = encoder->sound = -1;
  encoder->picture = picture;
  encoder->soundPerFrame = soundRate * soundFrameBytes / uint64_t(picture.rate);
  encoder->rawBytes = size_t(picture.width) * picture.height * picture.scale * picture.scale * 4;
  encoder->raw = static_cast<uint8_t*>(std::malloc(encoder->rawBytes));
  const bool sound = job.sound && job.kind != VideoKind::GIF;
  if (sound) {
    encoder->held = static_cast<uint32_t*>(
        std::malloc(size_t(heldFrames) * picture.width * picture.height * sizeof(uint32_t)));
  }
  int frames[2] = {-1, -1};
  int soundPipe[2] = {-1, -1};
  bool ok = encoder->raw != nullptr && (!sound || encoder->held != nullptr) && CHILDPipe(frames) &&
            (!sound || CHILDPipe(soundPipe));
  if (ok && sound) fcntl(soundPipe[1], F_SETPIPE_SZ, soundPipeBytes);  // larger if allowed
  ok = ok && CHILDStart(&encoder->child, ENCODERArguments(job), frames[0], soundPipe[0],
                        EncoderSoundDescriptor, STDERR_FILENO);
  const int failure = errno;
  for (int fd : {frames[0], soundPipe[0]}) {
    if (fd >= 0) close(fd);
  }
  encoder->frames = frames[1];
  encoder->sound = soundPipe[1];
  if (!ok) {
    closeOnce(&encoder->frames);
    closeOnce(&encoder->sound);
    freeEncoder(&encoder);
    errno = failure;
    return nullptr;
  }
  for (int fd : {encoder->frames, encoder->sound}) {
    if (fd >= 0) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  }
  return encoder;
}

bool ENCODERWriteFrame(ENCODER* encoder, const uint32_t* pixels) {
  if (encoder == nullptr || encoder->frames < 0 || pixels == nullptr) return false;
  if (encoder->sound < 0) return sendFrame(encoder, pixels);
  // A device that stopped playing must not hold the frames back for ever.
  if (encoder->heldCount == heldFrames && !sendOldest(encoder)) return false;
  const size_t pixelCount = size_t(encoder->picture.width) * encoder->picture.height;
  std::memcpy(heldPicture(encoder, encoder->heldCount), pixels, pixelCount * sizeof(uint32_t));
  ++encoder->heldCount;
  return sendReady(encoder);
}

bool ENCODERWriteSound(ENCODER* encoder, const uint8_t* bytes, uint64_t length) {
  if (encoder == nullptr || encoder->sound < 0 || bytes == nullptr) return false;
  if (!writeAll(&encoder->child, encoder->sound, bytes, size_t(length))) return false;
  encoder->soundBytes += length;
  return sendReady(encoder);
}

bool ENCODERFinish(ENCODER** encoder, uint64_t soundBytes) {
  if (encoder == nullptr || *encoder == nullptr) return false;
  ENCODER* e = *encoder;
  bool ok = e->frames >= 0;
  static const uint8_t silence[4096] = {};
  while (ok && e->sound >= 0 && e->soundBytes < soundBytes) {
    const uint64_t chunk = std::min<uint64_t>(sizeof silence, soundBytes - e->soundBytes);
    ok = ENCODERWriteSound(e, silence, chunk);
  }
  while (ok && e->heldCount > 0) ok = sendOldest(e);
  closeOnce(&e->sound);
  closeOnce(&e->frames);
  ok = CHILDReap(&e->child) && ok;
  if (!ok && errno == 0 && CHILDFailure()[0] == '\0') {
    CHILDSetFailure("ffmpeg ended before it had read everything");
  }
  freeEncoder(encoder);
  return ok;
}

void ENCODERStop(ENCODER** encoder) {
  if (encoder == nullptr || *encoder == nullptr) return;
  closeOnce(&(*encoder)->sound);
  closeOnce(&(*encoder)->frames);
  CHILDKill(&(*encoder)->child);
  freeEncoder(encoder);
}

void ENCODERFillRaw(const uint32_t* pixels, PICTURE picture, uint8_t* bytes) {
  const size_t width = size_t(picture.width) * picture.scale;
  auto* out = reinterpret_cast<uint32_t*>(bytes);
  for (int sy = 0; sy < picture.height; ++sy) {
    const uint32_t* source = pixels + size_t(sy) * picture.width;
    uint32_t* row = out + size_t(sy) * picture.scale * width;
    for (int sx = 0; sx < picture.width; ++sx) {
      std::fill_n(row + size_t(sx) * picture.scale, picture.scale, source[sx] & 0x00FFFFFFu);
    }
    for (int k = 1; k < picture.scale; ++k) std::memcpy(row + k * width, row, width * 4);
  }
}
