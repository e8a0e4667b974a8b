// --from: a capture that writes only the frames from a start frame on holds the same
// pictures and sound as the tail of a capture from the show's start.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "capturing.h"
#include "scratch.h"

namespace {

namespace fs = std::filesystem;
using capturing::capture;
using fixtures::readFile;

constexpr size_t y4mFrameBytes = 256 * 256 * 3;
constexpr size_t wavHeaderBytes = 44;
constexpr size_t soundBytesPerFrame = 1764 * 2;  // 25 frames per second, mono 16-bit

// The keys change the course on both sides of the start frame: glow before it, the
// next scene after it.
const std::string course = " --keys 10:g,45:space";

class CaptureFrom : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(dir.empty()); }

  std::vector<std::string> names(const fs::path& folder) const {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(dir / folder)) {
      found.push_back(entry.path().filename().string());
    }
    std::sort(found.begin(), found.end());
    return found;
  }

  fixtures::ScratchDir scratch{"from"};
  fs::path dir = scratch.path;
};

TEST_F(CaptureFrom, Y4mWavAndPngAreTheTailOfAFullCapture) {
  ASSERT_EQ(capture(dir, "--frames 60" + course + " --video full.y4m --wav full.wav "
                    "--png full --every 10").status, 0);
  // Frame 40 given as a frame and as a time (1.6 s at 25 frames per second).
  for (const char* from : {"40", "0:1.6"}) {
    SCOPED_TRACE(from);
    fs::remove_all(dir / "tail");
    ASSERT_EQ(capture(dir, std::string("--from ") + from + " --frames 20" + course +
                      " --video tail.y4m --wav tail.wav --png tail --every 10").status, 0);
    const auto full = capturing::y4mFrames(readFile(dir / "full.y4m"), y4mFrameBytes);
    const auto tail = capturing::y4mFrames(readFile(dir / "tail.y4m"), y4mFrameBytes);
    ASSERT_EQ(full.size(), 60u);
    ASSERT_EQ(tail.size(), 20u);
    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), full.begin() + 40));

    const std::string fullSound = readFile(dir / "full.wav");
    const std::string tailSound = readFile(dir / "tail.wav");
    ASSERT_EQ(tailSound.size(), wavHeaderBytes + 20 * soundBytesPerFrame);
    EXPECT_TRUE(tailSound.substr(wavHeaderBytes) ==
                fullSound.substr(wavHeaderBytes + 40 * soundBytesPerFrame));

    // The shots keep their frame numbers in the show.
    EXPECT_EQ(names("tail"), (std::vector<std::string>{"frame-000040.png", "frame-000050.png"}));
    for (const char* shot : {"frame-000040.png", "frame-000050.png"}) {
      EXPECT_TRUE(readFile(dir / "tail" / shot) == readFile(dir / "full" / shot)) << shot;
    }
  }
}

TEST_F(CaptureFrom, GifIsTheTailOfAFullCapture) {
  if (!capturing::onPath("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
  ASSERT_EQ(capture(dir, "--frames 60 --scale 1" + course + " --video full.gif").status, 0);
  ASSERT_EQ(capture(dir, "--from 40 --frames 20 --scale 1" + course + " --video tail.gif").status,
            0);
  // 12.5 frames per second: every other output frame, 0, 2, ... and 40, 42, ...
  const auto full = capturing::decodedFrames(dir, "full.gif", 256, 256);
  const auto tail = capturing::decodedFrames(dir, "tail.gif", 256, 256);
  ASSERT_EQ(full.size(), 30u);
  ASSERT_EQ(tail.size(), 10u);
  EXPECT_TRUE(std::equal(tail.begin(), tail.end(), full.begin() + 20));
}

TEST_F(CaptureFrom, BadStartsAreRefusedBeforeAnyFile) {
  for (const char* args : {"--from x --frames 5", "--from 1: --frames 5", "--from :3 --frames 5",
                           "--from 1:2:3 --frames 5", "--from -4 --frames 5",
                           "--from 0:1e3 --frames 5", "--from 9999999 --frames 5",
                           "--from 10 --frames 5 --png p --shots 3"}) {
    SCOPED_TRACE(args);
    const capturing::Run run = capture(dir, std::string(args) + " --video v.y4m --wav a.wav");
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_NE(run.err.find("--from"), std::string::npos) << run.err;
    EXPECT_TRUE(fs::is_empty(dir));
  }
}

}  // namespace
