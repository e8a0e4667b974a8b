// Quit signals and standard descriptors.

#include "capture_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>

#include "outfile.h"

namespace {

constexpr unsigned watchdogSeconds = 1;

// Notes the first quit signal and starts the watchdog.
void onQuit(int signal) {
  if (OUTFILEQuit != 0) return;
  OUTFILEQuit = signal;
  alarm(watchdogSeconds);
}

// Interrupts whatever system call blocks (it then fails with EINTR) and comes again.
void onWatchdog(int) { alarm(watchdogSeconds); }

}  // namespace

void CaptureCatchQuitSignals() {
  struct sigaction action {};
  action.sa_handler = onQuit;
  // The quit itself lets a write in progress finish; the watchdog does not.
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&action.sa_mask, signal);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction before {};
    if (sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
    sigaction(signal, &action, nullptr);
  }
  struct sigaction watchdog {};
  watchdog.sa_handler = onWatchdog;
  sigemptyset(&watchdog.sa_mask);
  sigaction(SIGALRM, &watchdog, nullptr);
}

void CaptureHoldStandardDescriptors() {
  // Opened the other way round from the descriptor's use, so that reading standard
  // input or writing the other two fails as on a closed descriptor. Each open takes
  // the lowest free number, which is the closed one when those before it are open.
  for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    const int held = open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY);
    if (held >= 0 && held != fd) {
      dup2(held, fd);
      close(held);
    }
  }
}

const char* CaptureSignalName(int signal) {
  switch (signal) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
  }
  return "a signal";
}
