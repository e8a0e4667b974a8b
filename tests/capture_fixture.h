// The fixture of the suites that run velk7130-capture as a subprocess: a fresh
// directory per test that the capture runs in, the files it left there, stand-ins
// for ffmpeg, and readers of the little-endian and PNG fields the tests check.
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "scratch.h"

namespace capturetest {

namespace fs = std::filesystem;

using fixtures::readFile;

struct RunResult {
  int status;
  std::string out;
  std::string err;
};

// A stand-in's body that writes the smallest MP4 the capture accepts as whole: the
// type, index and data boxes, 8 bytes each.
constexpr const char* FakeMp4 = "printf '\\0\\0\\0\\10ftyp\\0\\0\\0\\10moov\\0\\0\\0\\10mdat' > \"$out\"\n";

class Capture : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(dir.empty()); }

  // Runs the capture with the arguments (and environment assignments) in the directory.
  RunResult run(const std::string& args, const std::string& env = "") const {
    const std::string command = "cd '" + dir.string() + "' && " + env + " '" VELK_CAPTURE "' " +
                                args + " >out.txt 2>err.txt </dev/null";
    const int raw = std::system(command.c_str());
    RunResult result{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, readFile(dir / "out.txt"),
                     readFile(dir / "err.txt")};
    fs::remove(dir / "out.txt");
    fs::remove(dir / "err.txt");
    return result;
  }

  // The exit status of a shell command run in the directory, its error output in err.
  int shell(const std::string& command, std::string& err) const {
    const std::string line = "cd '" + dir.string() + "' && { " + command + "; } 2>err.txt </dev/null";
    const int raw = std::system(line.c_str());
    err = readFile(dir / "err.txt");
    fs::remove(dir / "err.txt");
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  }

  // Every file the run left in the directory, by name.
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
      names.push_back(fs::relative(entry.path(), dir).string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  // Writes an executable ffmpeg into bin/ with the shell body, which finds the output
  // file in $out; returns the PATH to use. Unless `lists` is false, it first answers
  // the question for its encoders that the capture asks before a run.
  std::string fakeEncoder(const std::string& body, bool lists = true) const {
    fs::create_directory(dir / "bin");
    const fs::path script = dir / "bin" / "ffmpeg";
    std::ofstream(script) << "#!/bin/sh\nfor last; do :; done\nout=\"${last#file:}\"\n"
                          << (lists ? "[ \"$last\" = -encoders ] && { for e in libx264 aac gif "
                                      "libvpx-vp9 libopus; do echo \" V..... $e x\"; done; exit 0; }\n"
                                    : "")
                          << body;
    fs::permissions(script, fs::perms::owner_all);
    return "PATH='" + (dir / "bin").string() + ":/usr/bin:/bin'";
  }

  fixtures::ScratchDir scratch{"capture"};
  fs::path dir = scratch.path;
};

inline uint32_t little32(const std::string& bytes, size_t at) {
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | uint8_t(bytes[at + size_t(i)]);
  return value;
}

inline uint16_t little16(const std::string& bytes, size_t at) {
  return uint16_t(uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8);
}

// Width and height from a PNG file's header, 0 x 0 when it is not a PNG.
inline std::pair<uint32_t, uint32_t> pngSize(const std::string& bytes) {
  if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return {0, 0};
  if (bytes.compare(12, 4, "IHDR") != 0) return {0, 0};
  auto big = [&](size_t at) {
    uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i) v = v << 8 | uint8_t(bytes[at + i]);
    return v;
  };
  return {big(16), big(20)};
}


// The number of lines of a message.
inline long lines(const std::string& text) { return std::count(text.begin(), text.end(), '\n'); }

}  // namespace capturetest
