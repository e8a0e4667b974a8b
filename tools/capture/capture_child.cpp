// The encoder's process: its start, the signs of progress read from the system's
// process table (its state and processor time), and an end that never waits for
// ever on a stopped, hung or silent program.

#include "capture_child.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "outfile.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int sliceMilliseconds = 50;  // between two looks at a child being waited for
char failure[256];

// What the process table says: whether it is stopped, and its processor time.
struct Sample {
  bool known;
  bool stopped;
  uint64_t ticks;
};

Sample sample(pid_t pid) {
  Sample result{};
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return result;
  char text[1024];
  const ssize_t got = read(fd, text, sizeof text - 1);
  close(fd);
  if (got <= 0) return result;
  text[got] = '\0';
  // "pid (name) state ppid ..." with utime and stime the 14th and 15th fields; the
  // name may hold spaces and parentheses, so the fields start after the last ')'.
  const char* at = std::strrchr(text, ')');
  if (at == nullptr) return result;
  char state = 0;
  unsigned long long user = 0, system = 0;
  if (std::sscanf(at + 1, " %c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &state, &user,
                  &system) != 3) {
    return result;
  }
  result.known = true;
  result.stopped = state == 'T' || state == 't';
  result.ticks = user + system;
  return result;
}

// Records how a reaped child ended, when that was a failure.
void noteEnd(const CHILD& child) {
  const int status = child.status;
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return;
  if (WIFEXITED(status)) {
    CHILDSetFailure("ffmpeg failed with status %d", WEXITSTATUS(status));
  } else if (WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) {
    CHILDSetFailure("file too large (ffmpeg was stopped by SIGXFSZ at the file-size limit)");
  } else if (WIFSIGNALED(status)) {
    const char* name = sigabbrev_np(WTERMSIG(status));
    CHILDSetFailure("ffmpeg was killed by SIG%s", name != nullptr ? name : "?");
  }
}

// Passes on what the child wrote on its standard error; anything there is an error,
// as ffmpeg runs with -loglevel error.
void passErrors(CHILD* child) {
  char chunk[4096];
  ssize_t got = 0;
  while (child->errors >= 0 && (got = read(child->errors, chunk, sizeof chunk)) != 0) {
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return;  // nothing more for now
    child->reported = true;
    for (ssize_t at = 0, put = 0; at < got; at += put) {
      put = write(STDERR_FILENO, chunk + at, size_t(got - at));
      if (put <= 0) break;  // standard error closed or full: the capture's line still comes
    }
  }
  close(child->errors);  // the end of it: the child and its own children are gone
  child->errors = -1;
}

// Passes on the last of the child's errors and closes their pipe (a program the
// child started may hold it open: what it writes later is not waited for).
void endErrors(CHILD* child) {
  passErrors(child);
  if (child->errors >= 0) close(child->errors);
  child->errors = -1;
}

// Reaps the child if it has exited; true when it is gone.
bool gone(CHILD* child) {
  if (child->exited) return true;
  int status = 0;
  const pid_t got = waitpid(child->pid, &status, WNOHANG);
  if (got != child->pid) return false;
  child->exited = true;
  child->status = status;
  noteEnd(*child);
  return true;
}

// Undoes the actions and attributes of a spawn; returns `ok`.
bool release(posix_spawn_file_actions_t* actions, posix_spawnattr_t* attributes, int errors[2],
             bool ok) {
  posix_spawnattr_destroy(attributes);
  posix_spawn_file_actions_destroy(actions);
  close(errors[1]);
  if (!ok) close(errors[0]);
  return ok;
}

}  // namespace

bool CHILDPipe(int ends[2]) {
  if (pipe2(ends, O_CLOEXEC) != 0) return false;
  for (int i = 0; i < 2; ++i) {
    const int moved = fcntl(ends[i], F_DUPFD_CLOEXEC, 10);
    close(ends[i]);
    ends[i] = moved;
  }
  if (ends[0] >= 0 && ends[1] >= 0) return true;
  for (int i = 0; i < 2; ++i) {
    if (ends[i] >= 0) close(ends[i]);
  }
  return false;
}

bool CHILDStart(CHILD* child, const std::vector<std::string>& args, int input, int sound,
                int soundFd, int output) {
  *child = CHILD{};
  child->errors = -1;
  failure[0] = '\0';
  int errors[2];
  if (!CHILDPipe(errors)) return false;
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  int error = posix_spawn_file_actions_init(&actions);
  if (error != 0) {
    close(errors[0]);
    close(errors[1]);
    errno = error;
    return false;
  }
  error = posix_spawnattr_init(&attributes);
  if (error != 0) {
    posix_spawn_file_actions_destroy(&actions);
    close(errors[0]);
    close(errors[1]);
    errno = error;
    return false;
  }
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);  // the capture ignores these; ffmpeg should not
  sigaddset(&defaults, SIGXFSZ);
  // Each step can fail (memory running out); a child started without one of its
  // descriptors in place would read the capture's own standard input as its video.
  for (const int step :
       {posix_spawnattr_setsigdefault(&attributes, &defaults),
        posix_spawnattr_setpgroup(&attributes, 0),
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP),
        posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO),
        posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO),
        posix_spawn_file_actions_adddup2(&actions, errors[1], STDERR_FILENO),
        sound >= 0 ? posix_spawn_file_actions_adddup2(&actions, sound, soundFd) : 0,
        posix_spawn_file_actions_addclosefrom_np(&actions, (sound >= 0 ? soundFd : 2) + 1)}) {
    if (step != 0 && error == 0) error = step;
  }
  if (error != 0) {
    errno = error;
    return release(&actions, &attributes, errors, false);
  }
  // An ignored signal stays ignored in the child; the capture's own disposition
  // comes back at once.
  struct sigaction ignore {};
  struct sigaction previous {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGTTOU, &ignore, &previous);
  error = posix_spawnp(&child->pid, argv[0], &actions, &attributes, argv.data(), environ);
  sigaction(SIGTTOU, &previous, nullptr);
  if (error != 0) {
    errno = error;
    return release(&actions, &attributes, errors, false);
  }
  child->errors = errors[0];
  fcntl(child->errors, F_SETFL, fcntl(child->errors, F_GETFL) | O_NONBLOCK);
  child->progressed = Clock::now();
  child->ticks = sample(child->pid).ticks;
  return release(&actions, &attributes, errors, true);
}

void CHILDProgressed(CHILD* child) { child->progressed = Clock::now(); }

bool CHILDWorking(CHILD* child) {
  passErrors(child);
  if (gone(child)) {
    if (failure[0] == '\0') CHILDSetFailure("ffmpeg ended before it had read everything");
    return false;
  }
  const auto now = Clock::now();
  if (OUTFILEQuit != 0 && !child->quitting) {
    child->quitting = true;
    child->quitSeen = now;
  }
  const Sample seen = sample(child->pid);
  if (seen.known && !seen.stopped && seen.ticks != child->ticks) child->progressed = now;
  if (seen.known) child->ticks = seen.ticks;
  const auto idle = now - child->progressed;
  if (child->reported && !child->quitting &&
      idle >= std::chrono::milliseconds(ChildQuitGraceMilliseconds)) {
    CHILDSetFailure("ffmpeg reported an error and then stopped working");
    return false;
  }
  if (child->quitting) {
    // A stopped ffmpeg cannot finish in time: it is ended at once.
    if (seen.stopped || idle >= std::chrono::milliseconds(ChildQuitGraceMilliseconds) ||
        now - child->quitSeen >= std::chrono::seconds(ChildQuitLimitSeconds)) {
      CHILDSetFailure(seen.stopped ? "ffmpeg is stopped (SIGSTOP) and cannot finish the file"
                                   : "ffmpeg did not finish the file in time after the quit signal");
      return false;
    }
  } else if (idle >= std::chrono::seconds(ChildStallSeconds)) {
    CHILDSetFailure(seen.stopped ? "ffmpeg has been stopped (SIGSTOP) for %d s"
                                 : "ffmpeg has taken nothing and used no processor time for %d s",
                    ChildStallSeconds);
    return false;
  }
  return true;
}

bool CHILDReap(CHILD* child) {
  for (;;) {
    if (child->exited) {
      endErrors(child);
      const bool ok = WIFEXITED(child->status) && WEXITSTATUS(child->status) == 0;
      if (ok) failure[0] = '\0';  // an exit seen while it was being watched is no failure
      return ok;
    }
    if (!CHILDWorking(child)) {
      if (child->exited) continue;
      CHILDKill(child);
      return false;
    }
    poll(nullptr, 0, sliceMilliseconds);
  }
}

void CHILDKill(CHILD* child) {
  if (child->pid <= 0 || child->exited) return;
  // Its whole group: a program that ffmpeg (or a stand-in script) started goes too.
  // SIGKILL also ends a stopped process.
  if (kill(-child->pid, SIGKILL) != 0) kill(child->pid, SIGKILL);
  int status = 0;
  while (waitpid(child->pid, &status, 0) < 0 && errno == EINTR) {
  }
  child->exited = true;
  child->status = status;
  endErrors(child);
}

const char* CHILDFailure() { return failure; }

void CHILDSetFailure(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vsnprintf(failure, sizeof failure, format, args);
  va_end(args);
}
