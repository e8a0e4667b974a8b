// The capture's writers on their own: the Y4M colour conversion and enlargement, the
// raw frames fed to the encoder, the WAV header and length, PNG files read back with
// libpng, and the PNG directory's bookkeeping.

#include <gtest/gtest.h>

#include <png.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "capture_encoder.h"
#include "capture_output.h"
#include "capture_y4m.h"
#include "outfile.h"
#include "pngwrite.h"
#include "scratch.h"

namespace {

namespace fs = std::filesystem;

using fixtures::readFile;

// Reads count bytes from at, lowest byte first, by walking from the last byte back and shifting
// each into place: 44 AC 00 00 becomes 0xAC and then 0xAC44, which is 44100. The cast to uint8_t
// stops a char of 0x80 or more from sign-extending into the upper bits. count must be at most 4,
// or the first bytes shifted in are lost.
uint32_t little(const std::string& bytes, size_t at, int count) {
  uint32_t value = 0;
  for (int i = count - 1; i >= 0; --i) value = value << 8 | uint8_t(bytes[at + size_t(i)]);
  return value;
}

// A 3 x 2 picture with no two pixels alike, so that flips and swaps show.
constexpr int Width = 3;
constexpr int Height = 2;
// Stored row by row as 0x00RRGGBB, so the pixel at (x, y) is Picture[y * Width + x].
constexpr std::array<uint32_t, Width * Height> Picture = {
    0x000000, 0xFF0000, 0x00FF00,
    0x0000FF, 0xFFFFFF, 0xE68080};

// A fresh directory per test.
class CaptureWriters : public ::testing::Test {
 protected:
  // A fatal failure here makes gtest skip the test body, so no test goes on to write to paths
  // built from an empty directory.
  void SetUp() override { ASSERT_FALSE(dir.empty()); }

  fixtures::ScratchDir scratch{"capture_writers"};
  // Must be declared after scratch, because members are initialised in order of declaration and
  // this one copies the path of scratch.
  fs::path dir = scratch.path;
};

TEST(Y4MColour, KnownColoursGiveFullRangeBT601) {
  // Y = 0.299 R + 0.587 G + 0.114 B, Cb = 128 + 0.564 (B - Y), Cr = 128 + 0.713 (R - Y),
  // rounded and clamped to 0..255.
  const struct {
    const char* name;
    uint32_t pixel;
    // The expected samples. For red, Y = 0.299 * 255 = 76.245, giving 76; Cb = 128 - 0.564 *
    // 76.245 = 84.998, giving 85; Cr = 128 + 0.713 * 178.755 = 255.45, giving 255.
    uint8_t y, cb, cr;
  } cases[] = {
      {"black", 0x000000, 0, 128, 128},
      {"white", 0xFFFFFF, 255, 128, 128},
      {"red", 0xFF0000, 76, 85, 255},
      {"green", 0x00FF00, 150, 44, 21},
      {"blue", 0x0000FF, 29, 255, 107},
      {"grey", 0x808080, 128, 128, 128},
      {"yellow", 0xFFFF00, 226, 1, 149},
      // Luma 158.498: a weight one part in 65536 too large rounds it up.
      {"light red", 0xE68080, 158, 111, 179},
      {"the unused top byte is ignored", 0xFF000000, 0, 128, 128},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Starting from 1 rather than 0 makes a luma that is never stored fail on black, where 0 is
    // expected.
    uint8_t y = 1, cb = 1, cr = 1;
    Y4MColour(c.pixel, y, cb, cr);
    EXPECT_EQ(int(y), int(c.y));
    EXPECT_EQ(int(cb), int(c.cb));
    EXPECT_EQ(int(cr), int(c.cr));
  }
}

TEST(Y4MFill, EverySampleIsItsPixelEnlargedByNearestNeighbour) {
  for (const int scale : {1, 2, 3}) {
    SCOPED_TRACE(scale);
    const size_t width = size_t(Width) * scale;
    const size_t plane = width * size_t(Height) * scale;
    // Three planes of full size, Y then Cb then Cr, with no subsampling. None of the samples
    // expected from Picture is 0xAA, so one left unwritten fails the comparison.
    std::vector<uint8_t> planes(3 * plane, 0xAA);
    Y4MFill(Picture.data(), PICTURE{Width, Height, scale, 25}, planes.data());
    for (size_t y = 0; y < size_t(Height) * scale; ++y) {
      for (size_t x = 0; x < width; ++x) {
        uint8_t want[3];
        // Integer division maps an enlarged position back to its source: at scale 2, (5, 3) comes
        // from (2, 1), which is Picture[5]. The wanted values come from Y4MColour itself, so this
        // test checks placement and leaves the colour arithmetic to the test above.
        Y4MColour(Picture[(y / scale) * Width + x / scale], want[0], want[1], want[2]);
        for (size_t p = 0; p < 3; ++p) {
          ASSERT_EQ(planes[p * plane + y * width + x], want[p]) << "plane " << p << " at " << x
                                                                << "," << y;
        }
      }
    }
  }
}

TEST(EncoderFillRaw, FramesAreEnlargedPixelsWithoutTheTopByte) {
  constexpr int scale = 2;
  // The fill has a non-zero top byte, so a pixel that is skipped, or written without clearing that
  // byte, differs from Picture.
  std::vector<uint32_t> frame(size_t(Width) * Height * scale * scale, 0xDEADBEEF);
  std::array<uint32_t, Width * Height> marked = Picture;
  // Red becomes 0xFFFF0000 in the input, while the loop below still expects the unmarked
  // 0x00FF0000.
  marked[1] |= 0xFF000000u;
  ENCODERFillRaw(marked.data(), PICTURE{Width, Height, scale, 25},
                 reinterpret_cast<uint8_t*>(frame.data()));
  for (size_t y = 0; y < size_t(Height) * scale; ++y) {
    for (size_t x = 0; x < size_t(Width) * scale; ++x) {
      EXPECT_EQ(frame[y * Width * scale + x], Picture[(y / scale) * Width + x / scale]);
    }
  }
}

TEST_F(CaptureWriters, Y4MFileHoldsItsHeaderAndWholeFrames) {
  const fs::path path = dir / "v.y4m";
  VIDEOOUT* video = VIDEOOUTOpen(path.c_str(), PICTURE{Width, Height, 2, 50});
  ASSERT_NE(video, nullptr);
  EXPECT_TRUE(VIDEOOUTWrite(video, Picture.data()));
  EXPECT_TRUE(VIDEOOUTWrite(video, Picture.data()));
  EXPECT_TRUE(VIDEOOUTFinish(video));
  // The file is read back only after the writer is finished and freed, so nothing can still be
  // waiting in a buffer.
  VIDEOOUTFree(&video);
  EXPECT_EQ(video, nullptr);
  const std::string header = "YUV4MPEG2 W6 H4 F50:1 Ip A1:1 C444 XCOLORRANGE=FULL\n";
  const std::string bytes = readFile(path);
  // At scale 2 the picture is 6 x 4, so a plane has 24 samples and a frame takes 6 + 72 = 78 bytes
  // with its FRAME line. The second frame therefore starts 78 bytes after the header.
  ASSERT_EQ(bytes.size(), header.size() + 2 * (6 + 3 * 24));
  EXPECT_EQ(bytes.substr(0, header.size()), header);
  EXPECT_EQ(bytes.substr(header.size(), 6), "FRAME\n");
  EXPECT_EQ(bytes.substr(header.size() + 6 + 72, 6), "FRAME\n");
  // Column 2 of the top row maps to source column 2 / 2 = 1, the red pixel.
  EXPECT_EQ(uint8_t(bytes[header.size() + 6 + 2]), 76) << "the red pixel's luma, enlarged";
}

TEST_F(CaptureWriters, WavHeaderStatesTheTrueLength) {
  const struct {
    const char* name;
    // Three byte counts: what is handed to WAVOUTWrite, the cap given to WAVOUTOpen, and the final
    // length asked of WAVOUTFinish.
    uint64_t written;
    uint64_t limit;
    uint64_t finished;
  } cases[] = {
      {"padded with silence", 10, 1000, 16},
      {"cut to the length", 20, 1000, 8},
      {"never past the limit", 20, 12, 12},
      {"empty", 0, 1000, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one path, so a tail left over from a longer earlier file would show up in
    // the size check.
    const fs::path path = dir / "a.wav";
    WAVOUT* wav = WAVOUTOpen(path.c_str(), c.limit);
    ASSERT_NE(wav, nullptr);
    const std::vector<uint8_t> sound(c.written, 0x5A);
    if (!sound.empty()) {
      // Bytes beyond the limit are dropped without an error: 20 bytes against a limit of 12 still
      // return true, and dataBytes stops at 12.
      EXPECT_TRUE(WAVOUTWrite(wav, sound.data(), sound.size()));
    }
    EXPECT_EQ(wav->dataBytes, std::min(c.written, c.limit));
    EXPECT_TRUE(WAVOUTFinish(wav, c.finished));
    WAVOUTFree(&wav);
    const std::string bytes = readFile(path);
    ASSERT_EQ(bytes.size(), 44 + c.finished);
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    // The RIFF size leaves out its own 8 leading bytes, so it is the 44 header bytes less 8, plus
    // the data: 52 for 16 bytes of sound.
    EXPECT_EQ(little(bytes, 4, 4), 36 + c.finished);
    EXPECT_EQ(bytes.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(little(bytes, 16, 4), 16u);     // format chunk size
    EXPECT_EQ(little(bytes, 20, 2), 1u);      // integer PCM
    EXPECT_EQ(little(bytes, 22, 2), 1u);      // mono
    EXPECT_EQ(little(bytes, 24, 4), 44100u);  // frames per second
    EXPECT_EQ(little(bytes, 28, 4), 88200u);  // bytes per second
    EXPECT_EQ(little(bytes, 32, 2), 2u);      // bytes per frame
    EXPECT_EQ(little(bytes, 34, 2), 16u);     // bits per value
    EXPECT_EQ(bytes.substr(36, 4), "data");
    EXPECT_EQ(little(bytes, 40, 4), c.finished);
    // The sound that survives is the smallest of the three counts, and silence fills the rest:
    // min(10, 1000, 16) = 10 bytes of 0x5A and then 6 zeros. With no data, substr starts exactly
    // at the end of the string, which is allowed and gives an empty string.
    const size_t kept = size_t(std::min({c.written, c.limit, c.finished}));
    EXPECT_EQ(bytes.substr(44, kept), std::string(kept, '\x5A'));
    EXPECT_EQ(bytes.substr(44 + kept), std::string(c.finished - kept, '\0'));
  }
}

// The RGB bytes of a PNG file read back with libpng, and its size.
struct Decoded {
  // Check this before using rgb: the sizes are filled in even when decoding the pixels fails, and
  // stay 0 when the file cannot be opened as a PNG.
  bool ok;
  uint32_t width;
  uint32_t height;
  std::vector<uint8_t> rgb;
};

Decoded readPng(const fs::path& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  Decoded decoded{false, 0, 0, {}};
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return decoded;
  // Has to be set between the two libpng calls: it asks for conversion to 3 bytes per pixel, and
  // PNG_IMAGE_SIZE computes the buffer size from it. The stride of 0 passed below means tightly
  // packed rows.
  image.format = PNG_FORMAT_RGB;
  decoded.rgb.resize(PNG_IMAGE_SIZE(image));
  decoded.ok = png_image_finish_read(&image, nullptr, decoded.rgb.data(), 0, nullptr) != 0;
  decoded.width = image.width;
  decoded.height = image.height;
  return decoded;
}

TEST_F(CaptureWriters, PngReadsBackAsTheEnlargedPicture) {
  for (const int scale : {1, 3}) {
    SCOPED_TRACE(scale);
    const fs::path path = dir / "p.png";
    ASSERT_TRUE(PNGWrite(path.c_str(), Picture.data(), Width, Height, scale));
    const Decoded png = readPng(path);
    ASSERT_TRUE(png.ok);
    ASSERT_EQ(png.width, uint32_t(Width * scale));
    ASSERT_EQ(png.height, uint32_t(Height * scale));
    for (uint32_t y = 0; y < png.height; ++y) {
      for (uint32_t x = 0; x < png.width; ++x) {
        const uint32_t pixel = Picture[(y / scale) * Width + x / scale];
        const uint8_t* got = &png.rgb[(size_t(y) * png.width + x) * 3];
        EXPECT_EQ(got[0], uint8_t(pixel >> 16));
        EXPECT_EQ(got[1], uint8_t(pixel >> 8));
        EXPECT_EQ(got[2], uint8_t(pixel));
      }
    }
  }
}

TEST_F(CaptureWriters, PngThatCannotBeWrittenSaysWhyAndLeavesNoFile) {
  const fs::path path = dir / "missing" / "p.png";
  // Cleared first so that a value left by an earlier call cannot satisfy the check.
  errno = 0;
  EXPECT_FALSE(PNGWrite(path.c_str(), Picture.data(), Width, Height, 1));
  EXPECT_EQ(errno, ENOENT);
  EXPECT_FALSE(PNGWrite((dir / "p.png").c_str(), nullptr, Width, Height, 1));
  // Covers both failures: the null picture left no p.png, and the first call did not create the
  // absent parent directory.
  EXPECT_TRUE(fs::is_empty(dir));
}

TEST_F(CaptureWriters, PngIntoADeviceOrAFifoFailsWithoutHangingAndKeepsIt) {
  // A FIFO no program reads fails at once once a quit signal came, and is kept.
  const fs::path fifo = dir / "fifo.png";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  OUTFILEQuit = 1;
  errno = 0;
  EXPECT_FALSE(PNGWrite(fifo.c_str(), Picture.data(), Width, Height, 1));
  EXPECT_EQ(errno, EINTR);
  // The flag is global, so it must be lowered before the device check and later tests in this
  // process. The checks above are EXPECTs, which do not return early, so this line is reached even
  // when they fail.
  OUTFILEQuit = 0;
  EXPECT_TRUE(fs::is_fifo(fifo));
  // A full device (as /dev/full is) says so and stays; making one needs root.
  const fs::path full = dir / "full.png";
  if (mknod(full.c_str(), S_IFCHR | 0600, makedev(1, 7)) != 0) {
    GTEST_SKIP() << "cannot make a device node here (not root)";
  }
  errno = 0;
  EXPECT_FALSE(PNGWrite(full.c_str(), Picture.data(), Width, Height, 1));
  // The reason for the failed write has to survive whatever cleaning up PNGWrite does before it
  // returns.
  EXPECT_EQ(errno, ENOSPC);
  EXPECT_TRUE(fs::is_character_file(full));
}

TEST_F(CaptureWriters, ShotsMakeTheirParentsAndDiscardRemovesOnlyWhatTheyMade) {
  fs::create_directory(dir / "kept");
  const fs::path shots = dir / "kept" / "a" / "b";
  // The trailing slashes must not disturb the frame paths or the later removal. Opening creates a
  // and b, while kept was there before.
  SHOTS* pngs = SHOTSOpen((shots.string() + "//").c_str());
  ASSERT_NE(pngs, nullptr);
  ASSERT_TRUE(SHOTSWrite(pngs, 7, Picture.data(), PICTURE{Width, Height, 1, 25}));
  ASSERT_TRUE(SHOTSWrite(pngs, 12, Picture.data(), PICTURE{Width, Height, 2, 25}));
  // A frame that is missing or unreadable gives a width of 0, so this also checks the zero-padded
  // name.
  EXPECT_EQ(readPng(shots / "frame-000007.png").width, uint32_t(Width));
  EXPECT_EQ(readPng(shots / "frame-000012.png").width, uint32_t(2 * Width));
  std::ofstream(shots / "other.txt") << "not the run's";
  SHOTSDiscard(&pngs);
  EXPECT_EQ(pngs, nullptr);
  // The run's frames go; a file it did not write keeps its directories.
  EXPECT_FALSE(fs::exists(shots / "frame-000007.png"));
  EXPECT_TRUE(fs::exists(shots / "other.txt"));
  // Leaves the directory empty, so that its survival below can only come from its having existed
  // before the open, not from its contents.
  fs::remove(shots / "other.txt");

  pngs = SHOTSOpen(shots.c_str());  // now existing: nothing of it is this run's
  ASSERT_NE(pngs, nullptr);
  SHOTSDiscard(&pngs);
  EXPECT_TRUE(fs::exists(shots));
  fs::remove_all(dir / "kept" / "a");

  pngs = SHOTSOpen(shots.c_str());
  ASSERT_NE(pngs, nullptr);
  ASSERT_TRUE(SHOTSWrite(pngs, 0, Picture.data(), PICTURE{Width, Height, 1, 25}));
  // With no foreign file in the way, the frame goes and then both created directories, b before a
  // since a directory must be empty to be removed. The removal stops at kept.
  SHOTSDiscard(&pngs);
  EXPECT_FALSE(fs::exists(dir / "kept" / "a"));
  EXPECT_TRUE(fs::exists(dir / "kept"));
}

TEST_F(CaptureWriters, ShotsRefuseWhatCannotHoldTheirFiles) {
  std::ofstream(dir / "file") << "x";
  // One character over the longest directory name accepted, which pins the limit from above.
  const std::string tooLong(SHOTSMaxDirectory + 1, 'd');
  const struct {
    const char* name;
    std::string directory;
    int error;
  } cases[] = {
      {"a file in the way", (dir / "file").string(), ENOTDIR},
      {"a file as a parent", (dir / "file" / "sub").string(), ENOTDIR},
      {"a name too long for the frame files", tooLong, ENAMETOOLONG},
      {"no name", "", ENOENT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    errno = 0;
    SHOTS* pngs = SHOTSOpen(c.directory.c_str());
    EXPECT_EQ(pngs, nullptr);
    EXPECT_EQ(errno, c.error);
  }
  // The refused opens must not have truncated or replaced the file standing in the way.
  EXPECT_EQ(readFile(dir / "file"), "x");
}

}  // namespace
