// The encoded video's pipeline: frames sent at the show's own size and enlarged in
// ffmpeg make the same MP4 bytes as frames enlarged before they are sent, and the
// file carries no encoder's version.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "capture_encoder.h"
#include "capturing.h"
#include "scratch.h"

namespace {

namespace fs = std::filesystem;
using fixtures::readFile;

constexpr int side = 256;

// Flat blocks of many colours that move a pixel a frame, as the show's pictures do.
std::vector<uint32_t> picture(int frame) {
  std::vector<uint32_t> pixels(size_t(side) * side);
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      const uint32_t block = uint32_t(((x + frame) / 8) * 37 + (y / 8) * 101);
      pixels[size_t(y) * side + x] = (block * 2654435761u) & 0x00FFFFFFu;
    }
  }
  return pixels;
}

// Encodes 12 frames through ffmpeg; false when any step fails.
bool encode(const fs::path& path, int sentScale, int enlarge, bool best) {
  ENCODERJOB job{VideoKind::MP4, path.c_str(), PICTURE{side, side, sentScale, 25}, false};
  job.enlarge = enlarge;
  job.style.best = best;
  ENCODER* encoder = ENCODERStart(job);
  if (encoder == nullptr) return false;
  bool ok = true;
  for (int frame = 0; frame < 12 && ok; ++frame) {
    ok = ENCODERWriteFrame(encoder, picture(frame).data());
  }
  return ENCODERFinish(&encoder, 0) && ok;
}

class CaptureEncoding : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!capturing::onPath("ffmpeg") || !ENCODERHas("libx264")) {
      GTEST_SKIP() << "ffmpeg with libx264 is not installed";
    }
    ASSERT_FALSE(dir.empty());
  }
  fixtures::ScratchDir scratch{"encoding"};
  fs::path dir = scratch.path;
};

TEST_F(CaptureEncoding, EnlargingInFfmpegKeepsTheBytesAtEvenScales) {
  for (const int scale : {2, 4}) {
    for (const bool best : {false, true}) {
      SCOPED_TRACE("scale " + std::to_string(scale) + (best ? " best" : " default"));
      ASSERT_TRUE(encode(dir / "sent.mp4", scale, 1, best));
      ASSERT_TRUE(encode(dir / "there.mp4", 1, scale, best));
      const std::string sent = readFile(dir / "sent.mp4");
      ASSERT_GT(sent.size(), 1000u);
      EXPECT_TRUE(sent == readFile(dir / "there.mp4"));
    }
  }
}

TEST_F(CaptureEncoding, Mp4CarriesNoEncoderVersion) {
  ASSERT_TRUE(encode(dir / "v.mp4", 1, 2, false));
  const std::string file = readFile(dir / "v.mp4");
  ASSERT_GT(file.size(), 1000u);
  EXPECT_EQ(file.find("x264 - core"), std::string::npos);
  for (const char* maker : {"Lavf", "Lavc"}) {
    for (size_t at = file.find(maker); at != std::string::npos; at = file.find(maker, at + 1)) {
      const char next = at + 4 < file.size() ? file[at + 4] : ' ';
      EXPECT_FALSE(next >= '0' && next <= '9') << file.substr(at, 16);
    }
  }
  // Still a whole H.264 stream that ffmpeg decodes.
  EXPECT_EQ(capturing::decodedFrames(dir, "v.mp4", 512, 512).size(), 12u);
}

}  // namespace
