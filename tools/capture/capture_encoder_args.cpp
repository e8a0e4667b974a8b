// The ffmpeg side of the encoder that needs no process: whether ffmpeg is on PATH,
// which video kinds go through it, and the arguments it is started with.

#include "capture_encoder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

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
