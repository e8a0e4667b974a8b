// The ffmpeg side of the encoder that needs no process: whether ffmpeg is on PATH,
// which video kinds go through it, and the arguments it is started with.

#include "capture_encoder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The scaler that turns the show's RGB into limited-range BT.709 4:2:0: area
// averaging is exact on the even blocks of an even scale, and bit-exact rounding
// does not depend on the processor's vector instructions.
constexpr const char* yuvFilter =
    "scale=out_color_matrix=bt709:out_range=tv:flags=area+accurate_rnd+bitexact";
// Frames that come at the show's own size are turned to 4:4:4 there and enlarged
// after: at an even scale this makes the same bytes as converting the enlarged
// picture, for a sixteenth of the conversion's work.
constexpr const char* enlargedYuv420 = "format=yuv444p,scale=iw*%d:ih*%d:flags=neighbor+bitexact,"
                                       "format=yuv420p";
// Enlarging RGB by whole pixels, exact at every scale.
constexpr const char* enlargeRgb = "scale=iw*%d:ih*%d:flags=neighbor+bitexact";
// Without one palette for the whole clip, each GIF frame gets a palette of the
// colours it holds (a frame of the show has few), so no frame waits for the whole
// capture and most frames are exact.
constexpr const char* framePalettes =
    "split[a][b];[a]palettegen=stats_mode=single[p];[b]%s[c];[c][p]paletteuse=new=1:dither=none";
// The clip's own palette, given as the second input, maps every colour to itself.
constexpr const char* clipPalette = "[0:v]%s[c];[c][1:v]paletteuse=dither=none[gif]";
// Raw frames are queued in ffmpeg up to about this many bytes.
constexpr size_t queueBytes = size_t(64) << 20;

// The printf format filled with the scale.
std::string withScale(const char* format, int scale) {
  char text[256];
  std::snprintf(text, sizeof text, format, scale, scale);
  return text;
}

// The filter that enlarges RGB frames, or passes them on at scale 1.
std::string rgbEnlargement(int scale) {
  return scale > 1 ? withScale(enlargeRgb, scale) : std::string("null");
}

// The palette as a data URL of a 16 x 16 BGRA picture: the clip's colours, then
// transparent entries, which no pixel of the show matches.
std::string paletteInput(const VIDEOSTYLE& style) {
  static const char digits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  uint8_t bytes[256 * 4] = {};
  for (int i = 0; i < style.paletteSize && i < 256; ++i) {
    const uint32_t colour = style.palette[i];
    bytes[4 * i] = uint8_t(colour);
    bytes[4 * i + 1] = uint8_t(colour >> 8);
    bytes[4 * i + 2] = uint8_t(colour >> 16);
    bytes[4 * i + 3] = 0xFF;
  }
  std::string url = "data:application/octet-stream;base64,";
  for (size_t i = 0; i < sizeof bytes; i += 3) {
    const size_t left = sizeof bytes - i;
    const uint32_t group = uint32_t(bytes[i]) << 16 | (left > 1 ? uint32_t(bytes[i + 1]) << 8 : 0) |
                           (left > 2 ? bytes[i + 2] : 0);
    for (int k = 0; k < 4; ++k) {
      url += size_t(k) <= left ? digits[(group >> (18 - 6 * k)) & 63] : '=';
    }
  }
  return url;
}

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
  const VIDEOSTYLE& style = job.style;
  const bool gif = job.kind == VideoKind::GIF;
  const bool sound = job.sound && !gif;
  const int enlarge = std::max(job.enlarge, 1);
  const size_t frameBytes = size_t(picture.width) * picture.height * picture.scale *
                            picture.scale * 4;
  const std::string size = std::to_string(picture.width * picture.scale) + "x" +
                           std::to_string(picture.height * picture.scale);
  // A GIF that keeps every n-th frame runs at 1/n of the output's rate.
  const int step = gif ? std::max(style.gifStep, 1) : 1;
  const std::string rate = std::to_string(picture.rate) + (step > 1 ? "/" + std::to_string(step)
                                                                      : std::string());
  const std::string threads = std::to_string(EncoderThreads);
  const std::string soundInput = "pipe:" + std::to_string(EncoderSoundDescriptor);
  const std::string frameQueue = std::to_string(std::clamp<size_t>(queueBytes / frameBytes, 4, 64));
  const bool palette = gif && style.paletteSize > 0;
  std::vector<std::string> args;
  // -xerror: a failed write (the trailer on a full disk among them) ends ffmpeg with
  // a failure status, where it would otherwise report it and still exit 0.
  add(args, {"ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-xerror", "-y"});
  // Raw input needs no probing; reading ahead would stall the other pipe.
  const auto rawInput = {"-probesize", "32", "-analyzeduration", "0"};
  args.insert(args.end(), {"-thread_queue_size", frameQueue});
  add(args, rawInput);
  add(args, {"-f", "rawvideo", "-pix_fmt", "bgr0", "-video_size"});
  args.insert(args.end(), {size, "-framerate", rate, "-i", "pipe:0"});
  if (sound) {
    add(args, {"-thread_queue_size", "64"});
    add(args, rawInput);
    add(args, {"-f", "s16le", "-ar", "44100", "-ac", "1", "-i"});
    args.push_back(soundInput);
  }
  if (palette) {
    add(args, {"-f", "rawvideo", "-pix_fmt", "bgra", "-video_size", "16x16", "-i"});
    args.push_back(paletteInput(style));
  }
  add(args, {"-filter_threads", "1"});
  if (palette) {
    char graph[256];
    std::snprintf(graph, sizeof graph, clipPalette, rgbEnlargement(enlarge).c_str());
    add(args, {"-filter_complex_threads", "1", "-filter_complex"});
    args.insert(args.end(), {graph, "-map", "[gif]"});
  } else {
    add(args, {"-map", "0:v"});
  }
  if (sound) add(args, {"-map", "1:a"});
  if (gif) {
    if (!palette) {
      char graph[256];
      std::snprintf(graph, sizeof graph, framePalettes, rgbEnlargement(enlarge).c_str());
      args.insert(args.end(), {"-vf", graph});
    }
    // Marking unchanged pixels transparent breaks the runs of the show's flat colour
    // and makes its GIFs larger (a tenth to a fifth, measured); cropping each frame to
    // what changed is kept.
    add(args, {"-threads", "1", "-loop", "0", "-gifflags", "-transdiff"});
  } else {
    const std::string filter = enlarge > 1 ? std::string(yuvFilter) + "," +
                                                 withScale(enlargedYuv420, enlarge)
                                           : std::string(yuvFilter) + ",format=yuv420p";
    args.insert(args.end(), {"-vf", filter});
    add(args, {"-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709",
               "-color_range", "tv"});
  }
  if (job.kind == VideoKind::MP4) {
    if (style.best) {
      add(args, {"-c:v", "libx264", "-preset", "medium", "-tune", "animation", "-crf", "14"});
    } else {
      // Measured on the show (docs/encoding.md): as close to the frames as the medium
      // preset and as small, for two thirds of its work. Flat colour needs no
      // deblocking; the finer sub-pixel search and fewer B-frames win back what the
      // fast preset gives up.
      add(args, {"-c:v", "libx264", "-preset", "veryfast", "-tune", "animation", "-crf", "14",
                 "-x264-params", "no-deblock=1:subme=7:bframes=3"});
    }
    args.insert(args.end(), {"-threads", threads});
    // x264 writes its version and options into the stream as user data; without
    // those units the file holds nothing of the machine's build.
    add(args, {"-bsf:v", "filter_units=remove_types=6"});
    if (sound) add(args, {"-c:a", "aac", "-b:a", "128k"});
    add(args, {"-movflags", "+faststart"});
  }
  if (job.kind == VideoKind::WebM) {
    if (style.best) {
      add(args, {"-c:v", "libvpx-vp9", "-deadline", "good", "-cpu-used", "4"});
    } else {
      // The fastest mode within 1 dB of the good one on the show, and half its size.
      add(args, {"-c:v", "libvpx-vp9", "-deadline", "realtime", "-cpu-used", "4"});
    }
    add(args, {"-row-mt", "1", "-tile-columns", "2", "-crf", "30", "-b:v", "0"});
    args.insert(args.end(), {"-threads", threads});
    if (sound) add(args, {"-c:a", "libopus", "-b:a", "96k", "-ar", "48000"});
  }
  // No time stamps, random identifiers or version strings in the file.
  add(args, {"-fflags", "+bitexact", "-flags", "+bitexact"});
  args.push_back(std::string("file:") + job.path);  // a name never passes for an option
  return args;
}
