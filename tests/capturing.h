// Runs of velk7130-capture for the suites that compare its files: the run in a
// scratch directory, the frames of a Y4M file, and a video decoded by ffmpeg.

#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/wait.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "scratch.h"

namespace capturing {

struct Run {
  int status;
  std::string err;
};

// Runs a shell command in the directory; its status and standard error.
inline Run shell(const std::filesystem::path& dir, const std::string& command) {
  const std::string full = "cd '" + dir.string() + "' && " + command + " 2>err.txt </dev/null";
  const int raw = std::system(full.c_str());
  Run run{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, fixtures::readFile(dir / "err.txt")};
  std::filesystem::remove(dir / "err.txt");
  return run;
}

// Runs the capture quietly with the arguments in the directory.
inline Run capture(const std::filesystem::path& dir, const std::string& args) {
  return shell(dir, "'" VELK_CAPTURE "' --quiet " + args + " >/dev/null");
}

// Whether a program is on PATH.
inline bool onPath(const char* program) {
  return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

// The frames of a Y4M file, each the bytes after its FRAME line; empty when the
// file is not one.
inline std::vector<std::string> y4mFrames(const std::string& y4m, size_t frameBytes) {
  std::vector<std::string> frames;
  size_t at = y4m.find('\n');
  if (y4m.rfind("YUV4MPEG2 ", 0) != 0 || at == std::string::npos) return frames;
  for (++at; at + 6 + frameBytes <= y4m.size(); at += 6 + frameBytes) {
    if (y4m.compare(at, 6, "FRAME\n") != 0) return {};
    frames.push_back(y4m.substr(at + 6, frameBytes));
  }
  return frames;
}

// The frames of a video as ffmpeg decodes them, 0x00RRGGBB pixels; empty when
// ffmpeg fails.
inline std::vector<std::vector<uint32_t>> decodedFrames(const std::filesystem::path& dir,
                                                        const std::string& video, int width,
                                                        int height) {
  const Run run = shell(dir, "ffmpeg -v error -nostdin -y -i '" + video +
                                 "' -f rawvideo -pix_fmt bgr0 decoded.raw");
  std::vector<std::vector<uint32_t>> frames;
  if (run.status != 0) return frames;
  const std::string bytes = fixtures::readFile(dir / "decoded.raw");
  std::filesystem::remove(dir / "decoded.raw");
  const size_t frameBytes = size_t(width) * height * 4;
  for (size_t at = 0; at + frameBytes <= bytes.size(); at += frameBytes) {
    std::vector<uint32_t> pixels(size_t(width) * height);
    for (size_t i = 0; i < pixels.size(); ++i) {
      const auto* p = reinterpret_cast<const uint8_t*>(bytes.data() + at + 4 * i);
      pixels[i] = uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    }
    frames.push_back(std::move(pixels));
  }
  return frames;
}

}  // namespace capturing
