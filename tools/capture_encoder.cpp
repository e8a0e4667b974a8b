// The encoder: finding ffmpeg on PATH, the arguments it is started with, the two
// pipes that feed it, and the raw frames it reads.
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
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace {

constexpr int heldFrames = 16;            // at most this many frames wait for sound
constexpr int stallMilliseconds = 300000;  // ffmpeg reading nothing this long has hung
constexpr int soundPipeBytes = 1 << 20;   // about 12 s of sound in flight
constexpr uint64_t soundRate = 44100;
constexpr uint64_t soundFrameBytes = 2;   // mono, 16 bits

// The scaler that turns the show's RGB into limited-range BT.709 4:2:0: area
// averaging is exact on the even blocks of an even scale, and bit-exact rounding
// does not depend on the processor's vector instructions.
constexpr const char* yuv420Filter =
    "scale=out_color_matrix=bt709:out_range=tv:flags=area+accurate_rnd+bitexact,"
    "format=yuv420p";
// Each GIF frame gets a palette of the colours it holds (a frame of the show has few),
// so no frame waits for the whole capture and most frames are exact.
constexpr const char* gifFilter =
    "split[a][b];[a]palettegen=stats_mode=single[p];[b][p]paletteuse=new=1:dither=none";

// Appends the words to the argument vector.
void add(std::vector<std::string>& args, std::initializer_list<const char*> words) {
  args.insert(args.end(), words.begin(), words.end());
}

// Writes everything or fails; waits while the pipe is full, but not for ever.
bool writeAll(int fd, const void* data, size_t length) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  while (length > 0) {
    const ssize_t written = write(fd, bytes, length);
    if (written > 0) {
      bytes += written;
      length -= size_t(written);
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && errno != EAGAIN) return false;
    pollfd wait{fd, POLLOUT, 0};
    const int ready = poll(&wait, 1, stallMilliseconds);
    if (ready == 0) errno = ETIMEDOUT;
    if (ready <= 0 && errno != EINTR) return false;
  }
  return true;
}

// A descriptor moved above the standard ones and the sound's, closed on exec.
int moveHigh(int fd) {
  const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 10);
  close(fd);
  return moved;
}

// Makes a pipe whose ends sit above the descriptors the child is given.
bool makePipe(int ends[2]) {
  if (pipe(ends) != 0) return false;
  ends[0] = moveHigh(ends[0]);
  ends[1] = moveHigh(ends[1]);
  if (ends[0] >= 0 && ends[1] >= 0) return true;
  if (ends[0] >= 0) close(ends[0]);
  if (ends[1] >= 0) close(ends[1]);
  return false;
}

// Starts ffmpeg with the arguments; `input` becomes its standard input, `sound` (when
// not -1) its descriptor 3, standard output goes to standard error, and no other
// descriptor of the capture is passed on. ffmpeg gets its own process group, so
// that a Ctrl-C reaches the capture alone, which then ends the files in order.
bool spawn(const std::vector<std::string>& args, int input, int sound, int output,
           pid_t* pid) {
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  if (posix_spawn_file_actions_init(&actions) != 0) return false;
  if (posix_spawnattr_init(&attributes) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return false;
  }
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);  // the capture ignores these; ffmpeg should not
  sigaddset(&defaults, SIGXFSZ);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
  posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
  if (sound >= 0) posix_spawn_file_actions_adddup2(&actions, sound, EncoderSoundDescriptor);
  posix_spawn_file_actions_addclosefrom_np(&actions, EncoderSoundDescriptor + 1);
  const int status = posix_spawnp(pid, "ffmpeg", &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (status != 0) errno = status;
  return status == 0;
}

// Waits for ffmpeg; true when it exited with status 0.
bool reap(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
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
  return writeAll(encoder->frames, encoder->raw, encoder->rawBytes);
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

}  // namespace

bool VIDEOOUTHaveEncoder() {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return false;
  for (const char* start = path;; ++start) {
    const char* end = std::strchr(start, ':');
    const size_t length = end != nullptr ? size_t(end - start) : std::strlen(start);
    char candidate[4096];
    if (length == 0) {
      std::snprintf(candidate, sizeof candidate, "./ffmpeg");  // an empty entry is "."
    } else {
      std::snprintf(candidate, sizeof candidate, "%.*s/ffmpeg", static_cast<int>(length), start);
    }
    struct stat info;
    if (stat(candidate, &info) == 0 && S_ISREG(info.st_mode) && access(candidate, X_OK) == 0) {
      return true;
    }
    if (end == nullptr) return false;
    start = end;
  }
}

bool ENCODEREncodes(VideoKind kind) {
  return kind == VideoKind::MP4 || kind == VideoKind::GIF || kind == VideoKind::WebM;
}

std::vector<std::string> ENCODERArguments(const ENCODERJOB& job) {
  const PICTURE& picture = job.picture;
  const bool sound = job.sound && job.kind != VideoKind::GIF;
  const std::string size = std::to_string(picture.width * picture.scale) + "x" +
                           std::to_string(picture.height * picture.scale);
  const std::string rate = std::to_string(picture.rate);
  const std::string threads = std::to_string(EncoderThreads);
  const std::string soundInput = "pipe:" + std::to_string(EncoderSoundDescriptor);
  std::vector<std::string> args;
  add(args, {"ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-y"});
  // Raw input needs no probing; reading ahead would stall the other pipe.
  const auto rawInput = {"-thread_queue_size", "64", "-probesize", "32", "-analyzeduration", "0"};
  add(args, rawInput);
  add(args, {"-f", "rawvideo", "-pix_fmt", "bgr0", "-video_size"});
  args.insert(args.end(), {size, "-framerate", rate, "-i", "pipe:0"});
  if (sound) {
    add(args, rawInput);
    add(args, {"-f", "s16le", "-ar", "44100", "-ac", "1", "-i"});
    args.push_back(soundInput);
  }
  add(args, {"-map", "0:v"});
  if (sound) add(args, {"-map", "1:a"});
  add(args, {"-filter_threads", "1"});
  if (job.kind == VideoKind::GIF) {
    add(args, {"-vf", gifFilter, "-threads", "1", "-loop", "0"});
  } else {
    add(args, {"-vf", yuv420Filter, "-colorspace", "bt709", "-color_primaries", "bt709",
               "-color_trc", "bt709", "-color_range", "tv"});
  }
  if (job.kind == VideoKind::MP4) {
    add(args, {"-c:v", "libx264", "-preset", "medium", "-tune", "animation", "-crf", "14"});
    args.insert(args.end(), {"-threads", threads});
    if (sound) add(args, {"-c:a", "aac", "-b:a", "128k"});
    add(args, {"-movflags", "+faststart"});
  }
  if (job.kind == VideoKind::WebM) {
    add(args, {"-c:v", "libvpx-vp9", "-deadline", "good", "-cpu-used", "4", "-row-mt", "1",
               "-tile-columns", "2", "-crf", "30", "-b:v", "0"});
    args.insert(args.end(), {"-threads", threads});
    if (sound) add(args, {"-c:a", "libopus", "-b:a", "96k", "-ar", "48000"});
  }
  // No time stamps, random identifiers or version strings in the file.
  add(args, {"-fflags", "+bitexact", "-flags", "+bitexact"});
  args.push_back(std::string("file:") + job.path);  // a name never passes for an option
  return args;
}

bool ENCODERHas(const char* encoder) {
  int ends[2];
  if (!makePipe(ends)) return false;
  const int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
  pid_t pid = 0;
  const bool started =
      null >= 0 && spawn({"ffmpeg", "-hide_banner", "-loglevel", "error", "-encoders"}, null, -1,
                         ends[1], &pid);
  if (null >= 0) close(null);
  close(ends[1]);
  std::string listing;
  char chunk[4096];
  ssize_t got = 0;
  while (started && ((got = read(ends[0], chunk, sizeof chunk)) > 0 || (got < 0 && errno == EINTR))) {
    if (got > 0) listing.append(chunk, size_t(got));
  }
  close(ends[0]);
  if (!started || !reap(pid)) return false;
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
  bool ok = encoder->raw != nullptr && (!sound || encoder->held != nullptr) && makePipe(frames) &&
            (!sound || makePipe(soundPipe));
  if (ok && sound) fcntl(soundPipe[1], F_SETPIPE_SZ, soundPipeBytes);  // larger if allowed
  ok = ok && spawn(ENCODERArguments(job), frames[0], soundPipe[0], STDERR_FILENO, &encoder->pid);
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
  if (!writeAll(encoder->sound, bytes, size_t(length))) return false;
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
  // A pipe ffmpeg closed early is ffmpeg's failure, which it has reported itself.
  if (!ok && errno == EPIPE) errno = 0;
  ok = reap(e->pid) && ok;
  freeEncoder(encoder);
  return ok;
}

void ENCODERStop(ENCODER** encoder) {
  if (encoder == nullptr || *encoder == nullptr) return;
  closeOnce(&(*encoder)->sound);
  closeOnce(&(*encoder)->frames);
  reap((*encoder)->pid);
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
