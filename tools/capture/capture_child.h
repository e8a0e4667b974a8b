// The ffmpeg process the encoder feeds: started without a shell, watched while the
// capture waits on it, and killed once it stops making progress, so that no wait on
// it outlasts a quit signal by more than a moment and no child is left behind.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

// How long ffmpeg may make no progress (read nothing, use no processor time) before
// it counts as hung: while the capture runs, and once a quit signal came.
constexpr int ChildStallSeconds = 30;
constexpr int ChildQuitGraceMilliseconds = 1000;
// After a quit signal even a busy ffmpeg gets no longer than this to finish.
constexpr int ChildQuitLimitSeconds = 30;

struct CHILD {
  pid_t pid;
  bool exited;     // reaped; status holds how it ended
  int status;
  int errors;      // read end of its standard error, passed on to the capture's; -1 once closed
  bool reported;   // it wrote an error: once it stalls it will not recover
  uint64_t ticks;  // processor time seen last, in clock ticks
  std::chrono::steady_clock::time_point progressed;  // when it last made progress
  std::chrono::steady_clock::time_point quitSeen;    // when the quit signal was first seen
  bool quitting;
};

// Makes a pipe whose ends sit above the standard descriptors and the sound's, closed
// on exec, so that no child's descriptor set-up can clobber them. False with errno set.
bool CHILDPipe(int ends[2]);
// Starts the program of args[0] from PATH: `input` becomes its standard input,
// `sound` (when not -1) descriptor `soundFd`, `output` its standard output; what it
// writes on its standard error is passed on to the capture's. It gets its own process group (a Ctrl-C reaches
// the capture alone, which ends the files in order) and SIGTTOU ignored, so that a
// terminal set to stop background output cannot stop it. False with errno set.
bool CHILDStart(CHILD* child, const std::vector<std::string>& args, int input, int sound,
                int soundFd, int output);
// Notes that it took input: it is working.
void CHILDProgressed(CHILD* child);
// Whether waiting on it still makes sense: it has not exited (it is reaped if it
// has) and has made progress within the limit that applies, which is the short one
// after a quit signal (none for a stopped process) or once it reported an error.
// False sets the reason.
bool CHILDWorking(CHILD* child);
// Waits for it to exit while it works, killing it once it stalls; true when it
// exited with status 0, else the reason is set.
bool CHILDReap(CHILD* child);
// Kills and reaps it, whatever it is doing.
void CHILDKill(CHILD* child);
// Why the last wait on a child failed, for the one line that reports it: its exit
// status, the signal that killed it, or how it stalled. Empty when nothing failed.
const char* CHILDFailure();
// Sets the reason (a printf format) for a failure found outside this module.
void CHILDSetFailure(const char* format, ...) __attribute__((format(printf, 1, 2)));
