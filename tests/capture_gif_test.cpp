// GIFs for posting: their rate, scale and palette options, and --max-size, each
// checked against the lossless Y4M of the same frames, pixel for pixel.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "capture_y4m.h"
#include "capturing.h"
#include "scratch.h"

namespace {

namespace fs = std::filesystem;
using capturing::capture;
using fixtures::readFile;

constexpr int side = 256;
constexpr size_t y4mFrameBytes = size_t(side) * side * 3;

// The image descriptors of a GIF, and how many carry a colour table of their own.
struct GifBlocks {
  int frames = 0;
  int localTables = 0;
};

GifBlocks gifBlocks(const std::string& gif) {
  GifBlocks blocks;
  const auto byte = [&gif](size_t at) { return at < gif.size() ? uint8_t(gif[at]) : 0; };
  const auto skipSubBlocks = [&](size_t at) {
    while (at < gif.size() && byte(at) != 0) at += byte(at) + 1;
    return at + 1;
  };
  size_t at = 13;
  if ((byte(10) & 0x80) != 0) at += 3 * (size_t(2) << (byte(10) & 7));
  while (at < gif.size()) {
    if (byte(at) == 0x21) {
      at = skipSubBlocks(at + 2);
    } else if (byte(at) == 0x2C) {
      ++blocks.frames;
      const uint8_t flags = byte(at + 9);
      at += 10;
      if ((flags & 0x80) != 0) {
        ++blocks.localTables;
        at += 3 * (size_t(2) << (flags & 7));
      }
      at = skipSubBlocks(at + 1);
    } else {
      break;
    }
  }
  return blocks;
}

class CaptureGif : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!capturing::onPath("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
    ASSERT_FALSE(dir.empty());
  }

  // How many pixels of the GIF's frames differ from the Y4M frames first, first +
  // step, ..., each GIF pixel a scale x scale block of one colour; -1 when the frame
  // counts or sizes do not match.
  int64_t differingPixels(const std::string& gif, const std::string& y4m, int scale,
                          size_t step) const {
    const auto frames = capturing::decodedFrames(dir, gif, side * scale, side * scale);
    const auto lossless = capturing::y4mFrames(readFile(dir / y4m), y4mFrameBytes);
    if (frames.empty() || frames.size() != (lossless.size() + step - 1) / step) return -1;
    int64_t differing = 0;
    for (size_t f = 0; f < frames.size(); ++f) {
      const std::string& planes = lossless[f * step];
      for (int y = 0; y < side * scale; ++y) {
        for (int x = 0; x < side * scale; ++x) {
          const uint32_t pixel = frames[f][size_t(y) * side * scale + x];
          const size_t at = size_t(y / scale) * side + size_t(x / scale);
          uint8_t luma = 0, blue = 0, red = 0;
          Y4MColour(pixel, luma, blue, red);
          const std::string got{char(luma), char(blue), char(red)};
          const std::string want{planes[at], planes[at + side * side],
                                 planes[at + 2 * side * side]};
          differing += got != want;
        }
      }
    }
    return differing;
  }

  fixtures::ScratchDir scratch{"gif"};
  fs::path dir = scratch.path;
};

TEST_F(CaptureGif, RatesScalesAndPalettesKeepEveryPixel) {
  const struct {
    const char* clip;     // the frames, the same for the GIF and the Y4M
    const char* options;  // the GIF's own
    int scale;
    size_t step;          // output frames for each GIF frame
    bool onePalette;      // the clip's colours fit in 256
  } cases[] = {
      // The defaults: scale 2, 12.5 frames per second, every other frame.
      {"--scene stars --frames 20", "", 2, 2, true},
      {"--scene stars --frames 20", "--gif-fps 25", 2, 1, true},
      {"--scene stars --frames 21", "--gif-fps 12.5 --scale 1", 1, 2, true},
      {"--scene scrollers --frames 20 --rate 50", "--scale 3", 3, 4, true},
      {"--scene scrollers --frames 20 --rate 50", "--gif-fps 50 --scale 1", 1, 1, true},
      // More than 256 colours in all: each frame gets a palette of its own.
      {"--scene objects --frames 60", "", 2, 2, false},
      // A quit key ends the show before the first pass sees the last frame.
      {"--scene stars --frames 40 --keys 20:q", "", 2, 2, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.clip) + " " + c.options);
    ASSERT_EQ(capture(dir, std::string(c.clip) + " --video v.y4m").status, 0);
    const capturing::Run run =
        capture(dir, std::string(c.clip) + " " + c.options + " --video v.gif");
    ASSERT_EQ(run.status, 0) << run.err;
    const GifBlocks blocks = gifBlocks(readFile(dir / "v.gif"));
    const size_t outputFrames = capturing::y4mFrames(readFile(dir / "v.y4m"), y4mFrameBytes).size();
    EXPECT_EQ(size_t(blocks.frames), (outputFrames + c.step - 1) / c.step);
    // One palette: only the first frame, whose palette the encoder takes, carries one.
    if (c.onePalette) {
      EXPECT_LE(blocks.localTables, 1);
    } else {
      // A frame whose palette is the first frame's uses the global table instead.
      EXPECT_GE(blocks.localTables, blocks.frames / 2);
    }
    EXPECT_EQ(differingPixels("v.gif", "v.y4m", c.scale, c.step), 0);
  }
}

TEST_F(CaptureGif, MaxSizeTakesTheLargestScaleThenTheRateThatFits) {
  const std::string clip = "--scene stars --frames 30";
  const auto sizeAt = [&](int scale, const char* fps) {
    const std::string args = clip + " --scale " + std::to_string(scale) + " --gif-fps " + fps +
                             " --video s.gif";
    EXPECT_EQ(capture(dir, args).status, 0);
    return fs::file_size(dir / "s.gif");
  };
  const uintmax_t scale3Slow = sizeAt(3, "12.5");
  const uintmax_t scale4Slow = sizeAt(4, "12.5");
  const uintmax_t scale3Fast = sizeAt(3, "25");
  ASSERT_LT(scale3Slow, scale4Slow);
  fs::remove(dir / "s.gif");
  const struct {
    uintmax_t limit;
    std::string chosen;
    const char* extra;
  } cases[] = {
      // Just below scale 4 at the low rate: scale 3, at 25 if that fits too.
      {scale4Slow - 1, scale3Fast <= scale4Slow - 1 ? "scale 3 (768 x 768) at 25" :
                                                      "scale 3 (768 x 768) at 12.5", ""},
      {scale3Slow, "scale 3 (768 x 768) at 12.5", " --gif-fps 12.5"},
      // A given scale is kept; only the rate is chosen.
      {scale4Slow * 10, "scale 1 (256 x 256) at 25", " --scale 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.limit) + c.extra);
    const capturing::Run run =
        capture(dir, clip + c.extra + " --max-size " + std::to_string(c.limit) + " --video m.gif");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find(c.chosen + " frames per second"), std::string::npos) << run.err;
    EXPECT_LE(fs::file_size(dir / "m.gif"), c.limit);
  }
  // Too small for scale 1 at 12.5 frames per second: one line, no file.
  const capturing::Run run = capture(dir, clip + " --max-size 2K --video small.gif");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  EXPECT_NE(run.err.find("scale 1 and 12.5 frames per second"), std::string::npos) << run.err;
  EXPECT_FALSE(fs::exists(dir / "small.gif"));
}

TEST_F(CaptureGif, AQuitSignalInTheFirstPassesLeavesNoFileAndNoProcess) {
  // The colour pass of an hour's clip, and a trial of --max-size: both take seconds.
  for (const char* args : {"--seconds 3600 --video quit-pass.gif",
                           "--scene curves --seconds 60 --max-size 100M --video quit-pass.gif"}) {
    SCOPED_TRACE(args);
    const capturing::Run run = capturing::shell(
        dir, "('" VELK_CAPTURE "' --quiet " + std::string(args) +
                 " & pid=$!; sleep 0.5; kill -TERM $pid; wait $pid; echo $? >status.txt)");
    EXPECT_EQ(readFile(dir / "status.txt"), "143\n");
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_NE(run.err.find("stopped by SIGTERM"), std::string::npos) << run.err;
    fs::remove(dir / "status.txt");
    EXPECT_TRUE(fs::is_empty(dir));
    // No pass's child and no ffmpeg is left ("[q]" keeps pgrep's shell out).
    EXPECT_NE(std::system("pgrep -f '[q]uit-pass.gif' >/dev/null"), 0);
  }
}

TEST_F(CaptureGif, GifOptionsAreRefusedElsewhere) {
  for (const char* args : {"--video v.mp4 --gif-fps 25", "--video v.y4m --max-size 8M",
                           "--video v.gif --gif-fps 30", "--video v.gif --gif-fps 50",
                           "--video v.gif --max-size 8Q", "--video v.gif --max-size 0",
                           "--video v.gif --quality best", "--video null.gif --max-size 8M",
                           "--video fifo.gif --max-size 8M"}) {
    SCOPED_TRACE(args);
    // Trial GIFs cannot be measured in a FIFO or a device.
    ASSERT_EQ(mkfifo((dir / "fifo.gif").c_str(), 0600), 0);
    fs::create_symlink("/dev/null", dir / "null.gif");
    const capturing::Run run = capture(dir, std::string("--frames 5 ") + args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    fs::remove(dir / "fifo.gif");
    fs::remove(dir / "null.gif");
    EXPECT_TRUE(fs::is_empty(dir));
  }
}

}  // namespace
