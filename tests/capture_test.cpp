// End-to-end runs of velk7130-capture as a subprocess: how the show ends, what the
// key script does, and the files it writes.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "capture_fixture.h"

namespace {

using namespace capturetest;

// What the hidden --stats option prints at the end of a run.
struct Stats {
  // Pictures shown, fades included; ticked leaves the fades out, so a plain run shows 64 more
  // pictures than it ticks.
  unsigned long long shown = 0;
  int ticked = 0;
  long long frames = 0;
  unsigned ms = 0;
  char scene[32] = {};
};

Stats parseStats(const std::string& out) {
  Stats stats;
  // The width 31 leaves the last of the 32 bytes of scene for the NUL.
  const int n = std::sscanf(out.c_str(), "shown %llu ticked %d frames %lld ms %u scene %31s",
                            &stats.shown, &stats.ticked, &stats.frames, &stats.ms, stats.scene);
  // A non-fatal check, because ASSERT cannot be used in a function that returns a value; fields
  // that were not read keep their zeros.
  EXPECT_EQ(n, 5) << "stats line: " << out;
  return stats;
}

TEST_F(Capture, ShowEndsThroughItsQuitPathWithThirtyTwoFadeSteps) {
  // Every run shows the start-up fade (32), its frames, then the quit fade (32).
  const struct {
    // The run ends by an Escape at the last output frame: 100 frames at 25 per second put it at
    // frame 99, after 99 * 40 = 3960 ms.
    const char* args;
    unsigned long long shown;
    int ticked;
    // The show's clock at the end. Fades take no time unless --work is given. With 50 ms of work,
    // 1600 + 47 * 50 = 3950 is still before the Escape at 3960, so a 48th frame is shown before
    // the poll at 4000.
    unsigned ms;
  } cases[] = {
      {"--frames 100", 32 + 99 + 32, 99, 3960},
      {"--frames 100 --fps 50", 32 + 99 + 32, 99, 1980},
      // Output at 50 while the show runs at 25: the Escape at 980 ms is polled at 1000.
      {"--frames 50 --rate 50", 32 + 25 + 32, 25, 1000},
      // 50 ms of work per shown frame: the start-up fade alone takes 1600 ms.
      {"--frames 100 --work 50", 32 + 48 + 32, 48, 1600 + 48 * 50 + 32 * 50},
      {"--frames 200 --keys 50:escape", 32 + 50 + 32, 50, 2000},
      {"--frames 200 --keys 50:q", 32 + 50 + 32, 50, 2000},
      {"--frames 200 --keys 50:Q", 32 + 50 + 32, 50, 2000},
      {"--frames 200 --keys 50:quit", 32 + 50 + 32, 50, 2000},
      // Keys at one frame all act in it: the Escape is not put off by the g.
      {"--frames 200 --keys 50:g,50:escape", 32 + 50 + 32, 50, 2000},
      {"--frames 50 --keys 49:g", 32 + 49 + 32, 49, 1960},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const RunResult result = run(std::string(c.args) + " --stats --quiet");
    ASSERT_EQ(result.status, 0) << result.err;
    const Stats stats = parseStats(result.out);
    EXPECT_EQ(stats.shown, c.shown);
    EXPECT_EQ(stats.ticked, c.ticked);
    EXPECT_EQ(stats.ms, c.ms);
    EXPECT_STREQ(stats.scene, "words");
  }
}

// A scene change costs a fade but no tick: 32 pictures of start-up, 29 frames, 32 for the new
// scene and 32 for the quit make 125, while ticked stays at 29.
TEST_F(Capture, SpaceEndsTheSceneAfterItsFrame) {
  const RunResult result = run("--frames 30 --keys 10:space --stats --quiet");
  ASSERT_EQ(result.status, 0) << result.err;
  const Stats stats = parseStats(result.out);
  EXPECT_STREQ(stats.scene, "objects");
  // Frame 10 of the words scene is still shown, then the objects scene fades in.
  EXPECT_EQ(stats.shown, 32u + 29 + 32 + 32);
  EXPECT_EQ(stats.ticked, 29);
}

// Two separate processes with the same key script must agree byte for byte in picture and sound,
// so nothing in the output may depend on the real time or on the process.
TEST_F(Capture, SameArgumentsGiveIdenticalFiles) {
  const std::string args = "--frames 120 --keys 20:g,40:b,60:m,80:8 --quiet";
  ASSERT_EQ(run(args + " --video a.y4m --wav a.wav").status, 0);
  ASSERT_EQ(run(args + " --video b.y4m --wav b.wav").status, 0);
  const std::string video = readFile(dir / "a.y4m");
  // Two empty videos would compare equal and prove nothing.
  ASSERT_FALSE(video.empty());
  // Compared inside EXPECT_TRUE because EXPECT_EQ would print both strings on failure, and 120
  // frames are more than 23 million bytes each.
  EXPECT_TRUE(video == readFile(dir / "b.y4m"));
  EXPECT_TRUE(readFile(dir / "a.wav") == readFile(dir / "b.wav"));
}

TEST_F(Capture, KeysAtOneFrameAllActInIt) {
  // The toggles commute, so only keys that act in the same frame give one picture.
  const std::string base = "--frames 40 --quiet";
  ASSERT_EQ(run(base + " --keys 10:g,10:b --video gb.y4m").status, 0);
  ASSERT_EQ(run(base + " --keys 10:b,10:g --video bg.y4m").status, 0);
  ASSERT_EQ(run(base + " --video plain.y4m").status, 0);
  const std::string both = readFile(dir / "gb.y4m");
  EXPECT_TRUE(both == readFile(dir / "bg.y4m"));
  // If both keys were ignored the two orders would agree as well; the plain run rules that out.
  EXPECT_FALSE(both == readFile(dir / "plain.y4m"));
}

TEST_F(Capture, KeysWithoutACommandChangeNothing) {
  const std::string base = "--frames 120 --quiet";
  ASSERT_EQ(run(base + " --video plain.y4m --wav plain.wav").status, 0);
  // These names are known and accepted, so the run must succeed. An unknown name such as h is a
  // bad argument and ends with status 2 instead.
  ASSERT_EQ(run(base + " --keys 10:f2,20:f7,30:kp5,40:1,50:2,60:3,70:4,80:7,90:9,100:left,"
                       "110:lshift --video keyed.y4m --wav keyed.wav")
                .status,
            0);
  ASSERT_EQ(run(base + " --keys 10:g --video glow.y4m").status, 0);
  const std::string plain = readFile(dir / "plain.y4m");
  EXPECT_TRUE(plain == readFile(dir / "keyed.y4m"));
  EXPECT_TRUE(readFile(dir / "plain.wav") == readFile(dir / "keyed.wav"));
  EXPECT_FALSE(plain == readFile(dir / "glow.y4m")) << "a key with a command does show";
}

TEST_F(Capture, WavLastsExactlyAsLongAsTheCapture) {
  const struct {
    const char* args;
    // One output frame lasts 44100 / 25 = 1764 samples, or 882 at rate 50. So 1.5 seconds at 50
    // are 75 frames and 66150 samples, and a quit at frame 20 keeps frames 0 to 20, which are 21.
    uint32_t samples;
  } cases[] = {
      {"--frames 100", 100 * 1764},
      {"--frames 100 --rate 50", 100 * 882},
      {"--seconds 1.5 --rate 50", 66150},
      {"--seconds 1.5", 38 * 1764},  // whole frames: 37.5 rounds to 38
      {"--frames 100 --work 60", 100 * 1764},          // the clock runs past the end
      {"--frames 100 --keys 20:escape", 21 * 1764},  // the show quits at frame 20
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    ASSERT_EQ(run(std::string(c.args) + " --quiet --wav out.wav").status, 0);
    const std::string wav = readFile(dir / "out.wav");
    // A header of 44 bytes, then two bytes per sample: 176400 samples make a file of 352844 bytes.
    ASSERT_EQ(wav.size(), 44 + 2 * size_t(c.samples));
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    // The RIFF size leaves out its own tag and length field, 8 bytes, so it is the data plus 36.
    EXPECT_EQ(little32(wav, 4), 36 + 2 * c.samples);
    EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(little16(wav, 20), 1);      // integer PCM
    EXPECT_EQ(little16(wav, 22), 1);      // mono
    EXPECT_EQ(little32(wav, 24), 44100u);
    EXPECT_EQ(little16(wav, 34), 16);
    EXPECT_EQ(wav.substr(36, 4), "data");
    EXPECT_EQ(little32(wav, 40), 2 * c.samples);
    EXPECT_NE(wav.find_first_not_of('\0', 44), std::string::npos) << "the music plays";
  }
}

// The planes of Y4M frame i, and the header.
struct Y4M {
  // The first line without its line feed.
  std::string header;
  // The three planes of each frame joined together, without the FRAME line.
  std::vector<std::string> frames;
};

// Splits the file by fixed strides, so frameBytes must match the picture size. With a wrong size
// the next stride would not land on a FRAME line, which the check in the loop reports.
Y4M readY4M(const std::string& bytes, size_t frameBytes) {
  Y4M video;
  const size_t end = bytes.find('\n');
  video.header = bytes.substr(0, end);
  for (size_t at = end + 1; at < bytes.size(); at += 6 + frameBytes) {
    EXPECT_EQ(bytes.substr(at, 6), "FRAME\n");
    video.frames.push_back(bytes.substr(at + 6, frameBytes));
  }
  return video;
}

TEST_F(Capture, VideoFramesHoldTheLastPictureShownAtTheirTime) {
  // 4:4:4 video stores both colour planes at full size, so one frame is three planes of 65536
  // bytes.
  constexpr size_t plane = 256 * 256;
  ASSERT_EQ(run("--frames 40 --rate 50 --quiet --video fast.y4m").status, 0);
  const Y4M fast = readY4M(readFile(dir / "fast.y4m"), 3 * plane);
  EXPECT_EQ(fast.header, "YUV4MPEG2 W256 H256 F50:1 Ip A1:1 C444 XCOLORRANGE=FULL");
  ASSERT_EQ(fast.frames.size(), 40u);
  // The show draws every 40 ms: frames 2k and 2k + 1 hold the same picture.
  bool moved = false;
  for (size_t k = 0; 2 * k + 1 < fast.frames.size(); ++k) {
    EXPECT_TRUE(fast.frames[2 * k] == fast.frames[2 * k + 1]) << "frame " << 2 * k;
    // Compares the second frame of a pair with the first of the next. One change is enough, as a
    // still picture would otherwise pass the pair check.
    if (2 * k + 2 < fast.frames.size()) moved |= fast.frames[2 * k + 1] != fast.frames[2 * k + 2];
  }
  EXPECT_TRUE(moved);

  // At the output's own rate the closing fade-out is the last frame: black, also
  // when a scripted key shares the last frame with the closing Escape.
  for (const char* keys : {"", " --keys 29:g"}) {
    SCOPED_TRACE(keys);
    ASSERT_EQ(run(std::string("--frames 30 --quiet --video even.y4m") + keys).status, 0);
    const Y4M even = readY4M(readFile(dir / "even.y4m"), 3 * plane);
    ASSERT_EQ(even.frames.size(), 30u);
    // In full-range YUV black has a luma of 0 and both colour planes at their middle value, 128.
    const std::string black = std::string(plane, '\0') + std::string(2 * plane, '\x80');
    EXPECT_TRUE(even.frames.back() == black);
    // The frame before still shows the scene, so the black comes from the closing fade and not
    // from an empty video.
    EXPECT_FALSE(even.frames[28] == black);
  }
}

TEST_F(Capture, ScaleEnlargesEverySampleByNearestNeighbour) {
  ASSERT_EQ(run("--frames 12 --quiet --video one.y4m").status, 0);
  ASSERT_EQ(run("--frames 12 --quiet --scale 3 --video three.y4m").status, 0);
  const Y4M one = readY4M(readFile(dir / "one.y4m"), 3 * 256 * 256);
  const Y4M three = readY4M(readFile(dir / "three.y4m"), 3 * 768 * 768);
  EXPECT_EQ(three.header, "YUV4MPEG2 W768 H768 F25:1 Ip A1:1 C444 XCOLORRANGE=FULL");
  ASSERT_EQ(one.frames.size(), 12u);
  ASSERT_EQ(three.frames.size(), 12u);
  // Frame 10 is the last one with a scene in it; frame 11 is the black end of the closing fade and
  // would match at any scale.
  const std::string& small = one.frames[10];
  const std::string& large = three.frames[10];
  size_t mismatches = 0;
  for (size_t p = 0; p < 3; ++p) {
    for (size_t y = 0; y < 768; ++y) {
      for (size_t x = 0; x < 768; ++x) {
        // Each small sample covers a block of 3 by 3, so column 767 comes from 767 / 3 = 255.
        // Mismatches are counted because a check for each of the 1,769,472 samples could flood the
        // report.
        mismatches += large[p * 768 * 768 + y * 768 + x] !=
                      small[p * 256 * 256 + (y / 3) * 256 + x / 3];
      }
    }
  }
  EXPECT_EQ(mismatches, 0u);
  EXPECT_NE(small.find_first_not_of('\0'), std::string::npos) << "the frame is not empty";
}

TEST_F(Capture, PngFramesAreWrittenForTheChosenFrames) {
  const struct {
    const char* args;
    // The files expected, in sorted order. The list 9,0,5,5 shows that --shots may be unsorted and
    // that a repeated frame gives one file.
    std::vector<std::string> files;
    uint32_t side;
  } cases[] = {
      {"--every 4", {"frame-000000.png", "frame-000004.png", "frame-000008.png"}, 256},
      {"--shots 9,0,5,5 --scale 2", {"frame-000000.png", "frame-000005.png", "frame-000009.png"},
       512},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    // Frames of the previous case would otherwise be listed with this one's.
    fs::remove_all(dir / "shots");
    ASSERT_EQ(run(std::string("--frames 10 --quiet --png shots ") + c.args).status, 0);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir / "shots")) {
      names.push_back(entry.path().filename().string());
      EXPECT_EQ(pngSize(readFile(entry.path())), std::make_pair(c.side, c.side));
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, c.files);
  }
}

TEST_F(Capture, ListingsReachStandardOutputOrExitOne) {
  std::string err;
  EXPECT_EQ(shell("'" VELK_CAPTURE "' --list-keys >keys.txt", err), 0) << err;
  const std::string keys = readFile(dir / "keys.txt");
  for (const char* line : {"escape quit\n", "g command\n", "f2 none\n", "quit quit\n"}) {
    EXPECT_NE(keys.find(line), std::string::npos) << line;
  }
  EXPECT_EQ(std::count(keys.begin(), keys.end(), '\n'), 25);
  for (const char* option : {"--help", "--list-keys"}) {
    for (const char* target : {">/dev/full", ">&-"}) {
      SCOPED_TRACE(std::string(option) + " " + target);
      EXPECT_EQ(shell(std::string("'" VELK_CAPTURE "' ") + option + " " + target, err), 1);
      EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    }
  }
}

TEST_F(Capture, PngDirectoryGetsItsMissingParentsAndMayBeLong) {
  ASSERT_EQ(run("--frames 3 --quiet --every 2 --png a/b/c/").status, 0);
  EXPECT_TRUE(fs::exists(dir / "a/b/c/frame-000002.png"));
  // Nested names that bring the frame files close to the system's path limit.
  std::string deep;
  while (deep.size() < 3700) deep += std::string(250, 'd') + "/";
  deep += std::string(3990 - deep.size(), 'e');
  ASSERT_EQ(run("--frames 3 --quiet --every 1 --png " + deep).status, 0);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir / deep)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"frame-000000.png", "frame-000001.png",
                                              "frame-000002.png"}));
  // Beyond that the frame files would not fit in a path: refused before any file.
  fs::remove_all(dir / deep.substr(0, 250));
  // Clears the results of the first run, so that the final check for an empty directory judges the
  // refused run alone.
  fs::remove_all(dir / "a");
  // The longer name has 3990 + 1 + 90 = 4081 characters, and a frame file adds 17 more. That makes
  // 4098, past the 4096 bytes Linux allows for a path, although the directory alone would fit.
  const RunResult refused = run("--frames 3 --quiet --every 1 --wav a.wav --png " + deep +
                                "/" + std::string(90, 'f'));
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(std::count(refused.err.begin(), refused.err.end(), '\n'), 1) << refused.err;
  EXPECT_EQ(entries(), std::vector<std::string>{});
}

}  // namespace
