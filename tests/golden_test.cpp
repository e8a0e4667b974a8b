// The show's own output against checked-in hashes: whole captures (video and sound,
// through velk7130-capture) and the first frames of every scene's set-up over many
// seeds, so that the branches the show's own seed never takes are covered too.
// A deliberate change of the show regenerates them: scripts/golden.sh --update.

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "golden.h"
#include "scratch.h"
#include "headless/headless.h"
#include "imaging/img.h"
#include "show/demo.h"
#include "show/scenes.h"
#include "audio/music.h"
#include "foundation/cursorx.h"
#include "foundation/random.h"
#include "vector/lfont.h"
#include "vector/vec2d.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

const std::string GoldenDir = VELK_SOURCE_DIR "/tests/golden/";

// ---- Captures ----

struct CaptureCase {
  const char* name;
  std::vector<std::string> args;
};

// One natural cycle (words, objects, scrollers, into the next words) pressing every
// command key at its own frame; the quit is the capture's own closing Escape. Then
// the two rare scenes, the curves as lines and as spokes.
const CaptureCase Captures[] = {
    {"cycle",
     {"--frames", "3600", "--keys",
      "100:g,250:b,400:g,550:b,1200:m,1300:m,1600:8,2700:u,2800:u,2900:i,3000:r,3200:6,"
      "3300:5,3560:space"}},
    {"stars", {"--scene", "stars", "--frames", "400"}},
    {"curves", {"--scene", "curves", "--frames", "400"}},
    {"spokes", {"--scene", "curves", "--frames", "400", "--keys", "1:r"}},
};

struct CaptureResult {
  int status = -1;  // exit status, -1 when killed or never started
  golden::Hash video;
  golden::Hash wav;
  uint64_t videoBytes = 0;
};

// Hashes every byte written into the open fifo until the capture has exited and
// closed it; gives up (and kills it) after two minutes.
void drainFifo(int fd, pid_t child, CaptureResult& result) {
  std::vector<uint8_t> buffer(1 << 16);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  bool exited = false;
  for (;;) {
    const ssize_t n = read(fd, buffer.data(), buffer.size());
    if (n > 0) {
      result.video.add(buffer.data(), size_t(n));
      result.videoBytes += uint64_t(n);
      continue;
    }
    if (exited) return;
    if (n < 0 && errno == EAGAIN) {
      pollfd wait{fd, POLLIN, 0};
      poll(&wait, 1, 50);
    } else {
      usleep(1000);  // no writer yet, or it has just closed
    }
    int status = 0;
    if (waitpid(child, &status, WNOHANG) == child) {
      exited = true;  // one more pass drains what is left
      result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    } else if (std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      return;
    }
  }
}

// Runs the capture with the case's arguments, the video into a fifo read here and
// the sound into a file, and hashes both.
CaptureResult runCapture(const CaptureCase& test) {
  CaptureResult result;
  fixtures::ScratchDir dir("golden");
  if (dir.path.empty()) return result;
  const std::string video = (dir.path / "video.y4m").string();
  const std::string wav = (dir.path / "sound.wav").string();
  if (mkfifo(video.c_str(), 0600) != 0) return result;
  // Opened before the capture starts, so that the capture's open never waits.
  const int fd = open(video.c_str(), O_RDONLY | O_NONBLOCK);
  if (fd < 0) return result;

  std::vector<std::string> args{VELK_CAPTURE};
  args.insert(args.end(), test.args.begin(), test.args.end());
  for (const char* extra : {"--video", video.c_str(), "--wav", wav.c_str(), "--quiet"})
    args.emplace_back(extra);
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t child = -1;
  if (posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), environ) == 0)
    drainFifo(fd, child, result);
  close(fd);

  std::ifstream in(wav, std::ios::binary);
  std::vector<char> buffer(1 << 16);
  while (in.read(buffer.data(), std::streamsize(buffer.size())) || in.gcount() > 0)
    result.wav.add(buffer.data(), size_t(in.gcount()));
  return result;
}

void PrintTo(const CaptureCase& test, std::ostream* out) { *out << test.name; }

class GoldenCapture : public ::testing::TestWithParam<CaptureCase> {};

TEST_P(GoldenCapture, VideoAndSoundMatchTheCheckedInHashes) {
  const CaptureCase& test = GetParam();
  const CaptureResult result = runCapture(test);
  ASSERT_EQ(result.status, 0) << "the capture did not finish";
  EXPECT_GT(result.videoBytes, 0u);

  golden::File file(GoldenDir + "captures.txt");
  const std::string name = test.name;
  if (golden::updating()) {
    file.set(name + ".video", result.video.hex());
    file.set(name + ".wav", result.wav.hex());
    ASSERT_TRUE(file.save("FNV-1a 64 of the Y4M stream and of the WAV file of each capture."));
    return;
  }
  EXPECT_EQ(result.video.hex(), file.get(name + ".video")) << "video of " << name;
  EXPECT_EQ(result.wav.hex(), file.get(name + ".wav")) << "sound of " << name;
}

INSTANTIATE_TEST_SUITE_P(Show, GoldenCapture, ::testing::ValuesIn(Captures),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Scene set-ups over many seeds ----

constexpr uint32_t SetupSeeds = 64;  // seeds 0 to 63
constexpr int SetupFrames = 8;       // frames of the scene's own steps after its set-up

std::string hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%x", value);
  return text;
}

// Hashes the frame image after each of the scene's steps.
struct Frames {
  golden::Hash hash;
  void take() { hash.add(demo.frame->pixels, size_t(demo.frame->width) * demo.frame->height * 4); }
};

// Each function runs one scene's set-up and first frames from the seed and returns
// the drawn values the show exposes and the hash of the frames.
std::string wordsRow() {
  Frames frames;
  std::string scales;
  for (int i = 0; i < SetupFrames; ++i) {
    SceneWordsDraw();
    scales += std::to_string(demo.writer->scale->x);
    frames.take();
  }
  return "scales=" + scales + " frames=" + frames.hash.hex();
}

std::string objectsRow() {
  Frames frames;
  SceneObjectsSetup();
  for (int i = 0; i < SetupFrames; ++i) {
    SceneObjectsMove();
    SceneObjectsCollide();
    SceneObjectsDraw();
    frames.take();
  }
  return "period=" + std::to_string(demo.music->period) + " frames=" + frames.hash.hex();
}

std::string scrollersRow() {
  Frames frames;
  SceneScrollersSetup();
  for (int i = 0; i < SetupFrames; ++i) {
    SceneScrollersRaster();
    SceneScrollersDraw();
    frames.take();
  }
  return "scale=" + std::to_string(demo.writer->scale->x) +
         " angle=" + std::to_string(demo.writer->angle) + " fade=" + hex(demo.fadeColor) +
         " wave=" + std::to_string(demo.wave->step) + "," + std::to_string(demo.wave->offsetStep) +
         " period=" + std::to_string(demo.music->period) + " frames=" + frames.hash.hex();
}

std::string starsRow() {
  Frames frames;
  SceneStarsSetup();
  for (int i = 0; i < SetupFrames; ++i) {
    SceneStarsDraw();
    SceneStarsShape();
    frames.take();
  }
  return "fade=" + hex(demo.fadeColor) + " frames=" + frames.hash.hex();
}

std::string curvesRow() {
  Frames frames;
  SceneCurvesSetup();
  for (int i = 0; i < SetupFrames; ++i) {
    SceneCurvesDraw();
    frames.take();
  }
  return "fade=" + hex(demo.fadeColor) + " frames=" + frames.hash.hex();
}

std::string spokesRow() {
  demo.radials = 1;
  return curvesRow();
}

struct SetupCase {
  const char* name;
  std::string (*row)();
};

const SetupCase Setups[] = {
    {"words", wordsRow},     {"objects", objectsRow}, {"scrollers", scrollersRow},
    {"stars", starsRow},     {"curves", curvesRow},   {"spokes", spokesRow},
};

// Runs the row in a child process, so that every seed meets the scene as at its
// first run (the stars and curves make their lists only then); "" on failure.
std::string rowInChild(const SetupCase& setup, uint32_t seed) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return "";
  const pid_t child = fork();
  if (child == 0) {
    close(pipeEnds[0]);
    velk::srand(seed);
    IMGClear(demo.frame);
    const std::string row = setup.row();
    const bool ok = write(pipeEnds[1], row.data(), row.size()) == ssize_t(row.size());
    _exit(ok ? 0 : 1);
  }
  close(pipeEnds[1]);
  std::string row;
  char buffer[256];
  ssize_t n;
  while ((n = read(pipeEnds[0], buffer, sizeof buffer)) > 0) row.append(buffer, size_t(n));
  close(pipeEnds[0]);
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0)
    return "";
  return row;
}

void PrintTo(const SetupCase& setup, std::ostream* out) { *out << setup.name; }

class GoldenSetup : public ::testing::TestWithParam<SetupCase> {
 protected:
  static void SetUpTestSuite() {
    HEADLESSReset();
    SDL_Init(SDL_INIT_NOPARACHUTE);
    DemoInit();
  }
};

TEST_P(GoldenSetup, EverySeedDrawsTheCheckedInSetUpAndFrames) {
  const SetupCase& setup = GetParam();
  golden::File file(GoldenDir + "setups.txt");
  std::vector<std::string> rows;
  for (uint32_t seed = 0; seed < SetupSeeds; ++seed) {
    const std::string key = std::string(setup.name) + "/" + std::to_string(seed);
    const std::string row = rowInChild(setup, seed);
    ASSERT_FALSE(row.empty()) << key << ": the child failed";
    rows.push_back(row);
    if (golden::updating()) {
      file.set(key, row);
    } else {
      EXPECT_EQ(row, file.get(key)) << key;
    }
  }
  if (golden::updating()) {
    ASSERT_TRUE(file.save("Each scene's drawn set-up values and the FNV-1a 64 of its first "
                          "frames, by scene/seed."));
  }

  // The seeds must reach the branches: every glyph scale, the upside-down tilt and
  // a small one.
  if (std::string(setup.name) != "scrollers") return;
  std::set<std::string> scales, tilts;
  for (const std::string& row : rows) {
    scales.insert(row.substr(0, row.find(' ')));
    const size_t angle = row.find("angle=") + 6;
    const int tilt = std::stoi(row.substr(angle));
    tilts.insert(tilt == 0 ? "none" : tilt == -128 ? "upside-down" : "small");
  }
  EXPECT_EQ(scales.size(), 5u);
  EXPECT_EQ(tilts.size(), 3u);
}

INSTANTIATE_TEST_SUITE_P(Show, GoldenSetup, ::testing::ValuesIn(Setups),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
