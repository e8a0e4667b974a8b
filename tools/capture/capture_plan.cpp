// The checks that the capture's options fit together, and the run they describe:
// its length and first frame written, the picture, the shots, the key script and
// how the video is encoded.

#include "capture_options.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>
#include <system_error>

#include "capture_child.h"
#include "capture_encoder.h"
#include "capture_files.h"
#include "keys.h"

namespace {

namespace fs = std::filesystem;

constexpr uint64_t wavLimit = 0xFFFFFFFFu - 36;  // RIFF sizes are 32 bits
constexpr int gifScale = 2;      // a GIF to post: 512 x 512
constexpr int encodedScale = 4;  // an MP4 or WebM: 1024 x 1024
constexpr int gifFps2 = 25;      // twice the GIF's default rate, 12.5 frames per second

// The output frame of --from: a frame number, or a time MINUTES:SECONDS (seconds
// with decimals) rounded to the nearest output frame.
int64_t parseFrom(const char* text, int rate) {
  const char* colon = std::strchr(text, ':');
  if (colon == nullptr) return CaptureParseInteger(text, 0, CaptureMaxFrames, "--from");
  const std::string minutes(text, colon);
  int64_t whole = 0;
  const bool valid = !minutes.empty() && KEYSReadWhole(minutes.c_str(), CaptureMaxFrames, whole) &&
                     CaptureIsDecimal(colon + 1);
  const double frames = valid ? std::round((double(whole) * 60 + std::strtod(colon + 1, nullptr)) *
                                           rate) : -1;
  if (!valid || frames > double(CaptureMaxFrames)) {
    CaptureUsageError("--from wants a frame number or a time MINUTES:SECONDS such as 1:20.5, "
                      "not '%s'", text);
  }
  return static_cast<int64_t>(frames);
}

// The byte count of --max-size: a decimal number of bytes, or with K, M or G for
// thousands, millions or billions of them.
uint64_t parseSize(const char* text) {
  std::string number(text);
  double unit = 1;
  if (!number.empty()) {
    const char* units = "KMG";
    if (const char* found = std::strchr(units, std::toupper(number.back()))) {
      unit = std::pow(1000.0, double(found - units + 1));
      number.pop_back();
    }
  }
  const double bytes =
      CaptureIsDecimal(number.c_str()) ? std::strtod(number.c_str(), nullptr) * unit : 0;
  if (!(bytes >= 1) || bytes > 1e15) {
    CaptureUsageError("--max-size wants a size in bytes such as 8M (8 000 000 bytes), not '%s'",
                      text);
  }
  return static_cast<uint64_t>(bytes);
}

// Splits a comma-separated list into its items (empty items kept, to be rejected).
std::vector<std::string> splitList(const char* text) {
  std::vector<std::string> items(1);
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c == ',') {
      items.emplace_back();
    } else {
      items.back() += *c;
    }
  }
  return items;
}

// The output frame number of a --shots item, which must lie within the frames written.
int64_t parseFrame(const std::string& text, const char* option, int64_t from, int64_t frames) {
  const int64_t frame = CaptureParseInteger(text.c_str(), 0, CaptureMaxFrames, option);
  if (frame < from) {
    CaptureUsageError("%s: frame %lld comes before --from (frame %lld)", option,
                      static_cast<long long>(frame), static_cast<long long>(from));
  }
  if (frame >= frames) {
    CaptureUsageError("%s: frame %lld is past the last frame (%lld)", option,
               static_cast<long long>(frame), static_cast<long long>(frames - 1));
  }
  return frame;
}

// Parses FRAME:KEY pairs.
std::vector<ScriptedKey> parseKeys(const char* text, int64_t frames) {
  std::vector<ScriptedKey> keys;
  std::string problem;
  if (!KEYSParseScript(text, frames, keys, problem)) {
    CaptureUsageError("--keys %s", problem.c_str());
  }
  return keys;
}

// Parses the frame list of --shots, ascending and without repeats.
std::vector<int64_t> parseShots(const char* text, int64_t from, int64_t frames) {
  std::vector<int64_t> shots;
  for (const std::string& item : splitList(text)) {
    shots.push_back(parseFrame(item, "--shots", from, frames));
  }
  std::sort(shots.begin(), shots.end());
  shots.erase(std::unique(shots.begin(), shots.end()), shots.end());
  return shots;
}

// Whether a file name has the form of a PNG frame's: frame-, digits, .png.
bool isShotName(const std::string& name) {
  constexpr std::string_view head = "frame-";
  constexpr std::string_view tail = ".png";
  if (name.size() <= head.size() + tail.size() || !name.starts_with(head) ||
      !name.ends_with(tail)) {
    return false;
  }
  const std::string digits = name.substr(head.size(), name.size() - head.size() - tail.size());
  return digits.find_first_not_of("0123456789") == std::string::npos;
}

// Refuses two outputs that name one file, which would mix both into it.
void checkDistinctOutputs(const Options& options) {
  const struct {
    const char* option;
    const char* path;
  } outputs[] = {{"--video", options.video}, {"--png", options.png}, {"--wav", options.wav}};
  for (size_t i = 0; i < std::size(outputs); ++i) {
    for (size_t j = i + 1; j < std::size(outputs); ++j) {
      if (outputs[i].path == nullptr || outputs[j].path == nullptr) continue;
      if (!CaptureSameFile(outputs[i].path, outputs[j].path)) continue;
      CaptureUsageError("%s %s and %s %s name the same file", outputs[i].option, outputs[i].path,
                 outputs[j].option, outputs[j].path);
    }
  }
  // A file among the PNG frames' own names would be overwritten by one of them.
  for (const auto& output : outputs) {
    if (output.path == nullptr || output.path == options.png || options.png == nullptr) continue;
    if (!isShotName(fs::path(output.path).filename().string())) continue;
    const fs::path parent = fs::path(output.path).parent_path();
    if (!CaptureSameFile(parent.empty() ? "." : parent.c_str(), options.png)) continue;
    CaptureUsageError("%s %s names the same file as a frame of --png %s", output.option,
                      output.path, options.png);
  }
}

// Exits 2 unless the ffmpeg on PATH has the encoder, which not every build has.
void requireEncoder(const char* video, const char* encoder) {
  if (ENCODERHas(encoder)) return;
  if (CHILDFailure()[0] != '\0') {  // ffmpeg could not be asked: it failed or hangs
    std::fprintf(stderr, "%s: --video %s: cannot ask ffmpeg for its encoders: %s\n",
                 CaptureProgram, video, CHILDFailure());
    std::exit(1);
  }
  std::fprintf(stderr, "%s: --video %s needs an ffmpeg with the %s encoder, which the one on "
               "PATH lacks\n", CaptureProgram, video, encoder);
  std::exit(2);
}

// Checks the options that only one kind of video takes, and sets how the video is
// encoded.
void planStyle(const Options& options, VideoKind kind, int rate, CapturePlan& plan) {
  const bool gif = kind == VideoKind::GIF;
  if (!gif && (options.gifFps2 != 0 || options.maxSize != nullptr)) {
    CaptureUsageError("--gif-fps and --max-size are for a GIF video");
  }
  if (options.best && kind != VideoKind::MP4 && kind != VideoKind::WebM) {
    CaptureUsageError("--quality is for an MP4 or WebM video");
  }
  if (options.noSound && kind != VideoKind::MP4 && kind != VideoKind::WebM) {
    CaptureUsageError("--no-sound is for an MP4 or WebM video, which otherwise has the sound");
  }
  plan.style.best = options.best;
  plan.style.gifStep = 1;
  if (!gif) return;
  const int twice = options.gifFps2 != 0 ? options.gifFps2 : gifFps2;
  if (twice > 2 * rate) {
    CaptureUsageError("--gif-fps %g is faster than the output's %d frames per second "
                      "(--rate 50 makes 50)", twice / 2.0, rate);
  }
  plan.style.gifStep = 2 * rate / twice;
  plan.maxBytes = options.maxSize != nullptr ? parseSize(options.maxSize) : 0;
  // The trial captures measure the file they write, which only a regular file shows.
  std::error_code error;
  const fs::file_status status = fs::status(options.video, error);
  if (plan.maxBytes != 0 && fs::exists(status) && !fs::is_regular_file(status)) {
    CaptureUsageError("--max-size measures trial GIFs in a regular file, and %s is not one",
                      options.video);
  }
}

// Exits 2 unless ffmpeg is on PATH with every encoder the video needs.
void requireEncoders(const char* video, VideoKind kind, bool sound) {
  if (!ENCODEREncodes(kind)) return;
  if (!VIDEOOUTHaveEncoder()) {
    std::fprintf(stderr, "%s: --video %s needs the ffmpeg program, which is not on PATH "
                 "(install the Debian package ffmpeg)\n", CaptureProgram, video);
    std::exit(2);
  }
  if (kind == VideoKind::MP4) {
    requireEncoder(video, "libx264");
    if (sound) requireEncoder(video, "aac");
  }
  if (kind == VideoKind::GIF) requireEncoder(video, "gif");
  if (kind == VideoKind::WebM) {
    requireEncoder(video, "libvpx-vp9");
    if (sound) requireEncoder(video, "libopus");
  }
}

}  // namespace

CapturePlan CaptureCheckOptions(const Options& options) {
  CapturePlan plan{};
  if (options.frames == 0 && options.seconds == 0) {
    CaptureUsageError("give the length with --seconds S or --frames N");
  }
  if (options.frames != 0 && options.seconds != 0) {
    CaptureUsageError("give --seconds or --frames, not both");
  }
  const int rate = options.rate != 0 ? options.rate : options.fps;
  plan.period = static_cast<uint32_t>(1000 / rate);
  int64_t length = options.frames;
  if (options.seconds != 0) {
    const double frames = std::round(options.seconds * rate);
    if (frames < 1 || frames > double(CaptureMaxFrames)) {
      CaptureUsageError("--seconds gives no usable length");
    }
    length = static_cast<int64_t>(frames);
  }
  // The show always runs from its start; --from only chooses the first frame written.
  plan.from = options.from != nullptr ? parseFrom(options.from, rate) : 0;
  if (plan.from + length > CaptureMaxFrames) {
    CaptureUsageError("--from and the length end past frame %lld",
                      static_cast<long long>(CaptureMaxFrames));
  }
  plan.frames = plan.from + length;
  const VideoKind kind = VIDEOOUTKind(options.video);
  if (options.video != nullptr && kind == VideoKind::None) {
    CaptureUsageError("--video wants a file name ending in .y4m, .mp4, .gif or .webm, or -, "
                      "not '%s'", options.video);
  }
  const int defaultScale = kind == VideoKind::GIF ? gifScale
                           : ENCODEREncodes(kind)  ? encodedScale
                                                   : 1;
  plan.picture = PICTURE{DemoWidth, DemoHeight, options.scale != 0 ? options.scale : defaultScale,
                         rate};
  planStyle(options, kind, rate, plan);
  plan.videoSound = (kind == VideoKind::MP4 || kind == VideoKind::WebM) && !options.noSound;
  if (CaptureIsStdout(options.video) && CaptureIsStdout(options.wav)) {
    CaptureUsageError("--video - and --wav - would both write to standard output; choose one");
  }
  if (options.png == nullptr && (options.every != 0 || options.shotList != nullptr)) {
    CaptureUsageError("--every and --shots choose frames for --png DIR, which is missing");
  }
  if (options.png != nullptr && (options.every != 0) == (options.shotList != nullptr)) {
    CaptureUsageError("--png DIR wants exactly one of --every K or --shots LIST");
  }
  checkDistinctOutputs(options);
  if (options.png != nullptr && std::strlen(options.png) > SHOTSMaxDirectory) {
    CaptureUsageError("--png: the directory name is %zu bytes long; its frame files need one of "
                      "at most %zu", std::strlen(options.png), SHOTSMaxDirectory);
  }
  if (options.shotList != nullptr) {
    plan.shots = parseShots(options.shotList, plan.from, plan.frames);
  }
  if (options.keyList != nullptr) plan.keys = parseKeys(options.keyList, plan.frames);
  if (options.wav != nullptr && CaptureKeptSound(plan, plan.frames) > wavLimit) {
    CaptureUsageError("--wav: the capture is too long for a WAV file");
  }
  requireEncoders(options.video, kind, plan.videoSound);
  if ((kind == VideoKind::MP4 || kind == VideoKind::WebM) && plan.picture.scale % 2 != 0) {
    std::fprintf(stderr, "%s: warning: at --scale %d the colour of %s, kept at half "
                 "resolution, blurs at pixel edges; an even scale keeps it exact\n",
                 CaptureProgram, plan.picture.scale, options.video);
  }
  return plan;
}
