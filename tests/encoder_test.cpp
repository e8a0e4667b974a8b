// The capture's outputs beyond the plain files: the argument vector ffmpeg is started
// with, whole captures through the real ffmpeg, checked with ffprobe and against the
// PNG of the same frame, and the Y4M and WAV written to standard output.

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "capture_container.h"
#include "capture_encoder.h"
#include "scratch.h"

namespace {

namespace fs = std::filesystem;

using Arguments = std::vector<std::string>;

// The word after the first `option`, or "(absent)".
std::string valueOf(const Arguments& args, const std::string& option) {
  const auto at = std::find(args.begin(), args.end(), option);
  return at == args.end() || at + 1 == args.end() ? "(absent)" : *(at + 1);
}

// Every word after an `option`, in order.
std::vector<std::string> valuesOf(const Arguments& args, const std::string& option) {
  std::vector<std::string> values;
  for (size_t i = 0; i + 1 < args.size(); ++i) {
    if (args[i] == option) values.push_back(args[i + 1]);
  }
  return values;
}

TEST(EncoderArguments, EachKindAsksForItsCodecsStreamsAndTags) {
  const PICTURE picture{256, 256, 4, 25};
  const struct {
    const char* name;
    ENCODERJOB job;
    std::vector<std::string> inputs;
    std::vector<std::string> maps;
    std::string video;
    std::string audio;
    std::string colorSpace;
  } cases[] = {
      {"mp4 with sound", {VideoKind::MP4, "show.mp4", picture, true},
       {"pipe:0", "pipe:3"}, {"0:v", "1:a"}, "libx264", "aac", "bt709"},
      {"mp4 without sound", {VideoKind::MP4, "show.mp4", picture, false},
       {"pipe:0"}, {"0:v"}, "libx264", "(absent)", "bt709"},
      {"webm with sound", {VideoKind::WebM, "show.webm", picture, true},
       {"pipe:0", "pipe:3"}, {"0:v", "1:a"}, "libvpx-vp9", "libopus", "bt709"},
      {"webm without sound", {VideoKind::WebM, "show.webm", picture, false},
       {"pipe:0"}, {"0:v"}, "libvpx-vp9", "(absent)", "bt709"},
      // A GIF has no sound track, whatever the job asks.
      {"gif", {VideoKind::GIF, "show.gif", picture, true},
       {"pipe:0"}, {"0:v"}, "(absent)", "(absent)", "(absent)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Arguments args = ENCODERArguments(c.job);
    ASSERT_FALSE(args.empty());
    EXPECT_EQ(args.front(), "ffmpeg");
    EXPECT_EQ(valuesOf(args, "-i"), c.inputs);
    EXPECT_EQ(valuesOf(args, "-map"), c.maps);
    EXPECT_EQ(valueOf(args, "-c:v"), c.video);
    EXPECT_EQ(valueOf(args, "-c:a"), c.audio);
    // The frames are the enlarged picture at the output rate, raw 32-bit BGR.
    EXPECT_EQ(valueOf(args, "-video_size"), "1024x1024");
    EXPECT_EQ(valueOf(args, "-framerate"), "25");
    EXPECT_EQ(valueOf(args, "-pix_fmt"), "bgr0");
    // Tagged colour, so that players do not guess.
    EXPECT_EQ(valueOf(args, "-colorspace"), c.colorSpace);
    if (c.colorSpace != "(absent)") {
      EXPECT_EQ(valueOf(args, "-color_primaries"), "bt709");
      EXPECT_EQ(valueOf(args, "-color_trc"), "bt709");
      EXPECT_EQ(valueOf(args, "-color_range"), "tv");
      EXPECT_NE(valueOf(args, "-vf").find("out_color_matrix=bt709:out_range=tv"),
                std::string::npos);
    }
    // Fixed thread counts and no time stamps: the same bytes on every machine.
    for (const std::string& threads : valuesOf(args, "-threads")) {
      EXPECT_TRUE(threads == "1" || threads == std::to_string(EncoderThreads)) << threads;
    }
    EXPECT_FALSE(valuesOf(args, "-threads").empty());
    EXPECT_EQ(valueOf(args, "-filter_threads"), "1");
    EXPECT_EQ(valueOf(args, "-fflags"), "+bitexact");
    EXPECT_EQ(args.back(), std::string("file:") + c.job.path);
  }
}

TEST(EncoderArguments, FlatAnimationTuningAndAGifPaletteOfTheShowsColours) {
  const PICTURE picture{256, 256, 2, 50};
  const Arguments mp4 = ENCODERArguments({VideoKind::MP4, "a.mp4", picture, true});
  EXPECT_EQ(valueOf(mp4, "-tune"), "animation");
  EXPECT_EQ(valueOf(mp4, "-video_size"), "512x512");
  EXPECT_EQ(valueOf(mp4, "-framerate"), "50");
  EXPECT_EQ(valueOf(mp4, "-ar"), "44100");  // the sound input as the device plays it
  const Arguments webm = ENCODERArguments({VideoKind::WebM, "a.webm", picture, true});
  EXPECT_EQ(valuesOf(webm, "-ar"), (std::vector<std::string>{"44100", "48000"}));  // Opus
  const std::string gif = valueOf(ENCODERArguments({VideoKind::GIF, "a.gif", picture, false}),
                                  "-vf");
  EXPECT_NE(gif.find("palettegen"), std::string::npos) << gif;
  EXPECT_NE(gif.find("paletteuse"), std::string::npos) << gif;
}

TEST(EncoderArguments, AFileNameIsNeverReadAsAnOption) {
  for (const char* path : {"-y.mp4", "odd 'name\".mp4", "pipe:1.mp4"}) {
    const Arguments args = ENCODERArguments({VideoKind::MP4, path, {256, 256, 4, 25}, true});
    EXPECT_EQ(args.back(), std::string("file:") + path);
  }
}

// ---- whole captures through the real ffmpeg ----

using fixtures::readFile;

bool onPath(const char* program) {
  return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

// A fresh directory per test, where the commands run.
class CaptureRun : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(dir.empty()); }

  // Runs a shell command in the directory; its standard output, or "(failed)".
  std::string shell(const std::string& command) const {
    const std::string full = "cd '" + dir.string() + "' && " + command + " >out.txt";
    const int status = std::system(full.c_str());
    const std::string out = readFile(dir / "out.txt");
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? out : "(failed)";
  }

  // Runs the capture quietly with the arguments; true on status 0.
  bool capture(const std::string& args, const std::string& prefix = "") const {
    return shell(prefix + " '" VELK_CAPTURE "' --quiet " + args) != "(failed)";
  }

  fixtures::ScratchDir scratch{"encoder"};
  fs::path dir = scratch.path;
};

class EncodedCapture : public CaptureRun {
 protected:
  void SetUp() override {
    if (!onPath("ffmpeg") || !onPath("ffprobe")) {
      GTEST_SKIP() << "ffmpeg and ffprobe are not installed (Debian package ffmpeg; "
                      "scripts/deps.sh installs it): the encoded captures are not checked";
    }
    CaptureRun::SetUp();
  }

  // The stream fields ffprobe reports, one `key=value` a line.
  std::string probe(const std::string& file) const {
    return shell("ffprobe -v error -show_entries stream=codec_type,codec_name,width,color_space,"
                 "color_range,color_primaries,color_transfer -of default=noprint_wrappers=1 " +
                 file);
  }

  // The PSNR in dB of a frame of the video against a PNG (inf when identical).
  double psnr(const std::string& video, int frame, const std::string& png) const {
    const std::string out = shell(
        "ffmpeg -hide_banner -nostdin -i " + video + " -i " + png +
        " -lavfi \"[0:v]select=eq(n\\," + std::to_string(frame) +
        "),format=gbrp[a];[1:v]format=gbrp[b];[a][b]psnr\" -f null - 2>&1 | grep -o "
        "'average:[0-9.inf]*'");
    const size_t colon = out.find(':');
    if (colon == std::string::npos) return -1;
    return out.compare(colon + 1, 3, "inf") == 0 ? 1000 : std::stod(out.substr(colon + 1));
  }
};

TEST_F(CaptureRun, DashWritesTheY4mOrTheWavToStandardOutput) {
  const std::string args = " --frames 30 --keys 10:g";
  ASSERT_TRUE(capture(args + " --video v.y4m --wav a.wav"));
  const std::string video = shell("'" VELK_CAPTURE "' --quiet" + args + " --video - --wav b.wav");
  const std::string sound = shell("'" VELK_CAPTURE "' --quiet" + args + " --wav - --video w.y4m");
  ASSERT_GT(video.size(), 1000u);
  EXPECT_TRUE(video == readFile(dir / "v.y4m"));
  // Standard output is a file here, which the header is written back to as to a.wav.
  EXPECT_TRUE(sound == readFile(dir / "a.wav"));
  EXPECT_TRUE(readFile(dir / "b.wav") == readFile(dir / "a.wav"));
  // Both to standard output would mix them: refused before anything is written.
  const auto files = [this] {
    return std::distance(fs::directory_iterator(dir), fs::directory_iterator());
  };
  const auto before = files();
  EXPECT_EQ(shell("'" VELK_CAPTURE "' --quiet --frames 30 --video - --wav - 2>/dev/null"),
            "(failed)");
  EXPECT_EQ(files(), before);
  EXPECT_EQ(readFile(dir / "out.txt"), "");
}

TEST_F(EncodedCapture, Mp4HasSoundTaggedColourAndTheFramesOfThePng) {
  ASSERT_TRUE(capture("--scene objects --frames 60 --video v.mp4 --png p --shots 40"));
  const std::string streams = probe("v.mp4");
  for (const char* field : {"codec_type=video", "codec_name=h264", "codec_type=audio",
                            "codec_name=aac", "width=1024", "color_space=bt709",
                            "color_range=tv", "color_primaries=bt709", "color_transfer=bt709"}) {
    EXPECT_NE(streams.find(field), std::string::npos) << field << " in\n" << streams;
  }
  // The frame of the video is the PNG's picture, and the next one is not.
  EXPECT_GT(psnr("v.mp4", 40, "p/frame-000040.png"), 40.0);
  EXPECT_LT(psnr("v.mp4", 41, "p/frame-000040.png"), 30.0);

  ASSERT_TRUE(capture("--scene objects --frames 60 --video quiet.mp4 --no-sound"));
  EXPECT_EQ(probe("quiet.mp4").find("codec_type=audio"), std::string::npos);
}

TEST_F(EncodedCapture, Mp4BytesDoNotDependOnTheNumberOfCores) {
  ASSERT_TRUE(capture("--frames 40 --keys 10:g --video one.mp4", "taskset -c 0"));
  ASSERT_TRUE(capture("--frames 40 --keys 10:g --video all.mp4"));
  const std::string one = readFile(dir / "one.mp4");
  ASSERT_FALSE(one.empty());
  EXPECT_TRUE(one == readFile(dir / "all.mp4"));
}

TEST_F(EncodedCapture, GifFramesAreTheShowsExactColours) {
  ASSERT_TRUE(capture("--scene curves --frames 30 --video v.gif --png p --shots 20"));
  EXPECT_NE(probe("v.gif").find("codec_name=gif"), std::string::npos);
  EXPECT_GE(psnr("v.gif", 10, "p/frame-000020.png"), 60.0);  // 12.5 frames per second
}

TEST_F(EncodedCapture, WebmHasVp9AndOpusWhenFfmpegHasThem) {
  if (!ENCODERHas("libvpx-vp9") || !ENCODERHas("libopus")) {
    GTEST_SKIP() << "this ffmpeg has no VP9 or Opus encoder";
  }
  ASSERT_TRUE(capture("--frames 30 --video v.webm"));
  const std::string streams = probe("v.webm");
  EXPECT_NE(streams.find("codec_name=vp9"), std::string::npos) << streams;
  EXPECT_NE(streams.find("codec_name=opus"), std::string::npos) << streams;
}

TEST_F(EncodedCapture, AFileCutAnywhereIsNotWhole) {
  const bool webm = ENCODERHas("libvpx-vp9") && ENCODERHas("libopus");
  const struct {
    const char* name;
    VideoKind kind;
  } cases[] = {{"v.mp4", VideoKind::MP4}, {"v.gif", VideoKind::GIF}, {"v.webm", VideoKind::WebM}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.kind == VideoKind::WebM && !webm) continue;
    ASSERT_TRUE(capture(std::string("--frames 20 --video ") + c.name));
    const fs::path whole = dir / c.name;
    EXPECT_EQ(CONTAINERCheck(c.kind, whole.c_str()), nullptr);
    const std::string bytes = readFile(whole);
    // Cut inside the header, the middle and the last structure, and one byte short.
    for (const size_t length : {size_t(10), size_t(100), bytes.size() / 2, bytes.size() - 1}) {
      SCOPED_TRACE(length);
      const fs::path cut = dir / (std::to_string(length) + c.name);
      std::ofstream(cut, std::ios::binary) << bytes.substr(0, length);
      EXPECT_NE(CONTAINERCheck(c.kind, cut.c_str()), nullptr);
    }
  }
  EXPECT_NE(CONTAINERCheck(VideoKind::MP4, (dir / "none.mp4").c_str()), nullptr);
}

}  // namespace
