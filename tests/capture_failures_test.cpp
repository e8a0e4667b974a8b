// End-to-end runs of velk7130-capture as a subprocess that must fail or stop
// cleanly: bad arguments, outputs it must refuse, quit signals, a failing or
// broken encoder, full disks, FIFOs and devices; each ends in one line and a status
// and leaves only whole files, and never a file the run did not make.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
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

TEST_F(Capture, BadArgumentsExitTwoAndLeaveNoFile) {
  const std::string outputs = " --video v.y4m --wav a.wav --png shots --every 2";
  const struct {
    const char* args;
    bool withOutputs;
  } cases[] = {
      {"", true},
      {"--frames 0", true},
      {"--frames 10 --seconds 1", true},
      {"--seconds -1", true},
      {"--frames 10 --rate 30", true},
      {"--frames 10 --fps 60", true},
      {"--frames 10 --scale 9", true},
      {"--frames 10 --work -1", true},
      {"--frames 10 --keys 3:h", true},
      {"--frames 10 --keys 10:g", true},
      {"--frames 10 --keys 3g", true},
      {"--frames 10 --scene disco", true},
      {"--frames 10 --bogus", true},
      {"--frames 10 extra", true},
      {"--frames 10 --video v.avi --wav a.wav", false},
      {"--frames 10 --png shots --wav a.wav", false},
      {"--frames 10 --every 2 --wav a.wav", false},
      {"--frames 10 --png shots --every 2 --shots 1 --wav a.wav", false},
      {"--frames 10 --png shots --shots 3,x --wav a.wav", false},
      {"--frames 10 --png shots --shots 10 --wav a.wav", false},
      {"--wav a.wav --frames", false},
      // Numbers are digits only: no space, sign, base or exponent.
      {"--frames ' 10'", true},
      {"--frames +10", true},
      {"--frames 0x10", true},
      {"--seconds 0x1p2", true},
      {"--seconds ' 1'", true},
      {"--seconds +1", true},
      {"--seconds 1e1", true},
      {"--seconds inf", true},
      {"--seconds .", true},
      {"--frames 10 --every ' 2' --png shots --wav a.wav", false},
      {"--frames 10 --keys +3:g", true},
      {"--frames 10 --keys 3:g,", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const RunResult result = run(std::string(c.args) + (c.withOutputs ? outputs : ""));
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    EXPECT_EQ(entries(), std::vector<std::string>{});
  }
}

TEST_F(Capture, OutputsNamingOneFileAreRefused) {
  fs::create_directory(dir / "sub");
  std::ofstream(dir / "kept.y4m") << "kept";
  fs::create_hard_link(dir / "kept.y4m", dir / "hard.wav");
  fs::create_symlink("same.y4m", dir / "link.wav");  // to a file not made yet
  fs::create_directory_symlink("sub", dir / "alias");
  const std::vector<std::string> before = entries();
  const char* cases[] = {
      "--video same.y4m --wav same.y4m",
      "--video same.y4m --wav ./same.y4m",
      "--video sub/../same.y4m --wav same.y4m",
      "--video \"$PWD/same.y4m\" --wav same.y4m",
      "--video same.y4m --wav link.wav",
      "--video sub/a.y4m --wav alias/a.y4m",
      "--video kept.y4m --wav hard.wav",
      "--video same.y4m --png ./same.y4m --every 2",
      "--png sub --every 2 --wav sub/frame-000004.png",
      "--png . --every 2 --wav frame-000004.png",
      // Standard output is out.txt here.
      "--video - --wav /dev/stdout",
      "--video - --wav out.txt",
  };
  for (const char* args : cases) {
    SCOPED_TRACE(args);
    const RunResult result = run(std::string("--frames 10 --quiet ") + args);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    EXPECT_NE(result.err.find("same file"), std::string::npos) << result.err;
    EXPECT_EQ(entries(), before);
    EXPECT_EQ(readFile(dir / "kept.y4m"), "kept");
  }
}

TEST_F(Capture, QuitSignalFinishesTheFilesAtTheFrameReached) {
  constexpr size_t frameBytes = 6 + 3 * 256 * 256;
  const std::string header = "YUV4MPEG2 W256 H256 F25:1 Ip A1:1 C444 XCOLORRANGE=FULL\n";
  const struct {
    const char* name;
    int status;
  } cases[] = {{"INT", 130}, {"TERM", 143}, {"HUP", 129}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir / "shots");
    std::string err;
    // A shell without job control starts a background command with SIGINT ignored,
    // which the capture keeps; env gives it the default back.
    const int status = shell("env --default-signal '" VELK_CAPTURE "' --frames 1000000 --quiet --video v.y4m "
                             "--wav a.wav --png shots --every 50 & sleep 0.2; kill -" +
                             std::string(c.name) + " $!; wait $!", err);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find(std::string("SIG") + c.name), std::string::npos) << err;
    long long frames = 0;
    const size_t at = err.find(" after ");
    ASSERT_NE(at, std::string::npos) << err;
    ASSERT_EQ(std::sscanf(err.c_str() + at, " after %lld of 1000000 frames", &frames), 1);
    ASSERT_GT(frames, 0);
    const auto n = size_t(frames);
    // Whole frames, the sound of exactly as many, and every chosen PNG before them.
    const std::string video = readFile(dir / "v.y4m");
    EXPECT_EQ(video.size(), header.size() + n * frameBytes);
    EXPECT_EQ(video.compare(0, header.size(), header), 0);
    const std::string wav = readFile(dir / "a.wav");
    ASSERT_EQ(wav.size(), 44 + n * 3528);
    EXPECT_EQ(little32(wav, 4), 36 + n * 3528);
    EXPECT_EQ(little32(wav, 40), n * 3528);
    size_t shots = 0;
    for (const auto& entry : fs::directory_iterator(dir / "shots")) {
      ++shots;
      EXPECT_EQ(pngSize(readFile(entry.path())), std::make_pair(256u, 256u));
    }
    EXPECT_EQ(shots, (n + 49) / 50);
  }
}

TEST_F(Capture, Mp4NeedsAnEncoderOnPath) {
  const RunResult result = run("--frames 10 --video v.mp4 --wav a.wav", "PATH=/nonexistent");
  EXPECT_EQ(result.status, 2);
  // The line names what to install.
  EXPECT_NE(result.err.find("install the Debian package ffmpeg"), std::string::npos) << result.err;
  EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
  EXPECT_EQ(entries(), std::vector<std::string>{});
  // An ffmpeg that fails when asked for its encoders is named as such, not as lacking one.
  const RunResult asked = run("--frames 10 --video v.mp4", fakeEncoder("exit 3\n", false));
  EXPECT_EQ(asked.status, 1);
  EXPECT_NE(asked.err.find("cannot ask ffmpeg for its encoders: ffmpeg failed with status 3"),
            std::string::npos) << asked.err;
  EXPECT_EQ(entries(), (std::vector<std::string>{"bin", "bin/ffmpeg"}));
}

TEST_F(Capture, Mp4FramesArePipedToTheEncoder) {
  const std::string path = fakeEncoder("cat > \"$out.raw\"\n" + std::string(FakeMp4));
  const RunResult result = run("--frames 10 --scale 2 --quiet --video 'odd '\\''name.mp4'", path);
  ASSERT_EQ(result.status, 0) << result.err;
  // The show's own 256 x 256 frames: ffmpeg enlarges them.
  EXPECT_EQ(fs::file_size(dir / "odd 'name.mp4.raw"), 10u * 256 * 256 * 4);
}

TEST_F(Capture, FailedWriteExitsOneAndRemovesTheRunsFiles) {
  const std::string path = fakeEncoder("cat > \"$out\"\nexit 1\n");
  const struct {
    const char* name;
    std::string environment;
    const char* args;
    const char* failed;  // the output the message names
  } cases[] = {
      {"the encoder fails at the end", path, "--frames 40 --video v.mp4", "v.mp4"},
      {"the file-size limit stops the video mid-run", "ulimit -f 200 &&",
       "--frames 40 --video v.y4m", "v.y4m"},
      // 344,108 bytes of sound are written while the show runs; the last 8,736 at exit.
      {"the file-size limit stops the sound in the exit path", "ulimit -f 340 &&",
       "--frames 100", "a.wav"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult result = run(std::string(c.args) + " --quiet --wav a.wav --png shots/x/y "
                                 "--every 3", c.environment);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    EXPECT_NE(result.err.find(std::string("cannot write ") + c.failed), std::string::npos)
        << result.err;
    EXPECT_EQ(entries(), (std::vector<std::string>{"bin", "bin/ffmpeg"}));
  }
}


TEST_F(Capture, ABrokenEncoderIsNeverASuccess) {
  // Stand-ins that end as a broken ffmpeg does, the first ones with status 0.
  const struct {
    const char* name;
    const char* body;
    const char* reason;
  } cases[] = {
      {"writes nothing", "cat >/dev/null\n", "made no file"},
      {"writes an empty file", "cat >/dev/null; : >\"$out\"\n", "the file is empty"},
      {"leaves out the index", "cat >/dev/null; printf '\\0\\0\\0\\10ftyp\\0\\0\\0\\10mdat' >\"$out\"\n",
       "no index"},
      {"stops inside a box", "cat >/dev/null; printf '\\0\\0\\0\\10ftyp\\0\\0\\1\\0mdat' >\"$out\"\n",
       "cut short"},
      {"stops reading", "head -c 1000 >/dev/null\n", "ended before it had read everything"},
      {"fails", "cat >/dev/null; exit 3\n", "failed with status 3"},
      {"is killed", "kill -KILL $$\n", "killed by SIGKILL"},
      {"meets the file-size limit", "kill -XFSZ $$\n", "file too large"},
      // As ffmpeg 5.1 does when the disk is full as it writes the header.
      {"reports an error and hangs", "echo 'ffmpeg: disk full' >&2; sleep 30\n", "reported an error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult result = run("--frames 20 --quiet --video v.mp4 --wav a.wav", fakeEncoder(c.body));
    EXPECT_EQ(result.status, 1);
    // ffmpeg's own lines are passed on before the capture's one.
    EXPECT_EQ(result.err.find("velk7130-capture:"), result.err.rfind("velk7130-capture:")) << result.err;
    EXPECT_EQ(result.err.back(), '\n');
    EXPECT_NE(result.err.find(c.reason), std::string::npos) << result.err;
    EXPECT_EQ(entries(), (std::vector<std::string>{"bin", "bin/ffmpeg"}));
  }
}

// Milliseconds of the steady clock.
long long milliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch()).count();
}

TEST_F(Capture, AQuitSignalEndsAStalledOrStoppedEncoderAtOnce) {
  // Each stand-in notes its process group; nothing of it may outlive the capture.
  const struct {
    const char* name;
    const char* body;
  } cases[] = {
      {"reads nothing", "sleep 30\n"},
      {"is stopped", "kill -STOP $$\n"},
      {"reads everything and never ends", "cat >/dev/null; sleep 30\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = fakeEncoder(std::string("echo $$ >group\n") + c.body);
    std::string err;
    const long long start = milliseconds();
    const int status = shell(path + " env --default-signal '" VELK_CAPTURE "' --frames 100 "
                             "--quiet --video v.mp4 & sleep 0.5; kill -TERM $!; wait $!", err);
    EXPECT_LT(milliseconds() - start, 3500);  // the hardening stage holds it to 2 s
    EXPECT_EQ(status, 1);
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("ffmpeg"), std::string::npos) << err;
    // A process killed a moment ago may wait as a zombie for its new parent.
    std::string ignored;
    EXPECT_NE(shell("ps -e -o pgid=,stat= | awk -v g=$(cat group) '$1 == g && $2 !~ /^Z/' | "
                    "grep -q .", ignored), 0) << "a child is left";
    fs::remove(dir / "group");
    EXPECT_EQ(entries(), (std::vector<std::string>{"bin", "bin/ffmpeg"}));
  }
}

TEST_F(Capture, IgnoredQuitSignalsStayIgnoredAndEarlyOnesAreKept) {
  // As under nohup: a signal ignored at start does not stop the capture.
  std::string err;
  EXPECT_EQ(shell("trap '' HUP; '" VELK_CAPTURE "' --frames 40 --quiet --video v.y4m & "
                  "sleep 0.3; kill -HUP $!; wait $!", err), 0) << err;
  EXPECT_EQ(fs::file_size(dir / "v.y4m"), 56 + 40 * (6 + 3 * 256 * 256));
  fs::remove(dir / "v.y4m");
  // Also while a GIF's first pass finds its colours.
  EXPECT_EQ(shell("trap '' HUP; '" VELK_CAPTURE "' --frames 400 --quiet --video v.gif & "
                  "sleep 0.2; kill -HUP $!; wait $!", err), 0) << err;
  EXPECT_TRUE(fs::exists(dir / "v.gif"));
  fs::remove(dir / "v.gif");
  // A signal while the options are checked, when ffmpeg is asked for its encoders.
  const std::string path = fakeEncoder("sleep 30\n", false);
  const long long start = milliseconds();
  EXPECT_EQ(shell(path + " env --default-signal '" VELK_CAPTURE "' --frames 10 --video v.webm "
                  "& sleep 0.3; kill -INT $!; wait $!", err), 130);
  EXPECT_LT(milliseconds() - start, 1500);
  EXPECT_NE(err.find("stopped by SIGINT before the first frame"), std::string::npos) << err;
  EXPECT_EQ(entries(), (std::vector<std::string>{"bin", "bin/ffmpeg"}));
}

TEST_F(Capture, FifosAndDevicesAsOutputsNeitherHangNorAreRemoved) {
  for (const char* name : {"f.y4m", "f.wav", "f.mp4"}) {
    ASSERT_EQ(mkfifo((dir / name).c_str(), 0600), 0);
  }
  // ffmpeg seeks back in an MP4, GIF or WebM, and the capture reads it back.
  RunResult result = run("--frames 10 --quiet --video f.mp4");
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("regular file"), std::string::npos) << result.err;
  // A FIFO no program reads waits for one, until a quit signal.
  std::string err;
  const long long start = milliseconds();
  EXPECT_EQ(shell("env --default-signal '" VELK_CAPTURE "' --frames 10 --quiet --video f.y4m & "
                  "sleep 0.3; kill -TERM $!; wait $!", err), 1);
  EXPECT_LT(milliseconds() - start, 1500);
  EXPECT_NE(err.find("cannot write f.y4m"), std::string::npos) << err;
  // With a reader the FIFO takes the sound as a stream, of no stated length.
  EXPECT_EQ(shell("cat f.wav >got.wav & '" VELK_CAPTURE "' --frames 20 --quiet --wav f.wav; "
                  "s=$?; wait; exit $s", err), 0) << err;
  const std::string wav = readFile(dir / "got.wav");
  ASSERT_EQ(wav.size(), 44 + 20 * 3528u);
  EXPECT_EQ(little32(wav, 4), 0xFFFFFFFFu);
  EXPECT_EQ(little32(wav, 40), 0xFFFFFFFFu);
  fs::remove(dir / "got.wav");
  for (const char* name : {"f.y4m", "f.wav", "f.mp4"}) EXPECT_TRUE(fs::is_fifo(dir / name)) << name;
  // A full device (as /dev/full is) as each kind of output, which only root can make.
  fs::create_directory(dir / "d");
  if (std::system(("cd '" + dir.string() + "' && mknod full.y4m c 1 7 && mknod full.wav c 1 7 && "
                   "mknod d/frame-000000.png c 1 7 2>/dev/null").c_str()) != 0) {
    GTEST_SKIP() << "cannot make device nodes here (not root)";
  }
  for (const char* args : {"--video full.y4m", "--wav full.wav", "--png d --every 1"}) {
    SCOPED_TRACE(args);
    result = run(std::string("--frames 3 --quiet ") + args);
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("No space left on device"), std::string::npos) << result.err;
  }
  for (const char* name : {"full.y4m", "full.wav", "d/frame-000000.png"}) {
    EXPECT_TRUE(fs::is_character_file(dir / name)) << name;
  }
}

TEST_F(Capture, AnOutputThatCannotBeMadeLeavesTheOthersUntouched) {
  fs::create_directory(dir / "d");
  for (const char* args : {"--video v.y4m --wav missing/a.wav", "--wav a.wav --video missing/v.y4m",
                           "--video v.y4m --wav a.wav --png a.wav/x --every 1",
                           "--video v.y4m --wav d"}) {
    SCOPED_TRACE(args);
    std::ofstream(dir / "v.y4m") << "kept";
    std::ofstream(dir / "a.wav") << "kept";
    const RunResult result = run(std::string("--frames 3 --quiet ") + args);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    EXPECT_EQ(readFile(dir / "v.y4m"), "kept");
    EXPECT_EQ(readFile(dir / "a.wav"), "kept");
  }
}

TEST_F(Capture, ClosedStandardDescriptorsNeitherFailNorMixFiles) {
  std::string err;
  // ffmpeg gets a standard error of its own; nothing lands on the closed one.
  const std::string path = fakeEncoder("cat >/dev/null\n" + std::string(FakeMp4));
  EXPECT_EQ(shell(path + " '" VELK_CAPTURE "' --frames 10 --quiet --video v.mp4 2>&-", err), 0);
  EXPECT_EQ(fs::file_size(dir / "v.mp4"), 24u);
  EXPECT_EQ(shell("'" VELK_CAPTURE "' --frames 10 --quiet --video v.y4m --wav a.wav <&- 2>&-",
                  err), 0);
  EXPECT_EQ(fs::file_size(dir / "v.y4m"), 56 + 10 * (6 + 3 * 256 * 256));
  EXPECT_EQ(fs::file_size(dir / "a.wav"), 44 + 10 * 3528u);
  // Standard output closed is a failed write, said on standard error.
  EXPECT_EQ(shell("'" VELK_CAPTURE "' --frames 10 --quiet --video - >&-", err), 1);
  EXPECT_NE(err.find("cannot write -: Bad file descriptor"), std::string::npos) << err;
}

TEST_F(Capture, AStoppedWavStreamEndsNearTheFrameReached) {
  ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
  std::string err;
  EXPECT_EQ(shell("cat pipe >got.wav & env --default-signal '" VELK_CAPTURE "' --seconds 3600 "
                  "--quiet --wav pipe & c=$!; sleep 0.5; kill -TERM $c; wait $c; s=$?; wait; exit $s",
                  err), 143) << err;
  long long frames = 0;
  const size_t at = err.find(" after ");
  ASSERT_NE(at, std::string::npos) << err;
  ASSERT_EQ(std::sscanf(err.c_str() + at, " after %lld of 90000 frames", &frames), 1) << err;
  // The sound of the frames reached, and at most one device buffer more; no padding
  // towards the planned hour.
  const std::string wav = readFile(dir / "got.wav");
  EXPECT_GE(wav.size(), 44 + size_t(frames) * 3528);
  EXPECT_LE(wav.size(), 44 + size_t(frames + 3) * 3528);
  EXPECT_EQ(little32(wav, 4), 0xFFFFFFFFu);
  EXPECT_EQ(little32(wav, 40), 0xFFFFFFFFu);
  // Standard output as a pipe, whole.
  EXPECT_EQ(shell("'" VELK_CAPTURE "' --frames 20 --quiet --wav - | cat >whole.wav", err), 0);
  const std::string whole = readFile(dir / "whole.wav");
  EXPECT_EQ(whole.size(), 44 + 20 * 3528u);
  EXPECT_EQ(little32(whole, 4), 0xFFFFFFFFu);
  // A path that names a pipe, as /dev/stderr does here, is a stream too.
  EXPECT_EQ(shell("'" VELK_CAPTURE "' --frames 20 --quiet --wav /dev/stderr 2>&1 >/dev/null | "
                  "cat >named.wav", err), 0) << err;
  EXPECT_TRUE(readFile(dir / "named.wav") == whole);
}

}  // namespace
