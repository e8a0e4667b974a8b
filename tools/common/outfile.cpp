// Output files opened without blocking: a FIFO is opened non-blocking, which fails
// at once while no program reads it, so the wait for a reader is a loop that a quit
// signal or a time limit ends.

#include "outfile.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>

volatile std::sig_atomic_t OUTFILEQuit = 0;

namespace {

constexpr int retryMs = 20;  // between two looks for a FIFO's reader

// Notes the file a descriptor is open on as made by this run.
void markMade(int fd, OUTFILEMARK* mark) {
  struct stat info;
  if (fstat(fd, &info) != 0) return;
  mark->made = true;
  mark->device = info.st_dev;
  mark->inode = info.st_ino;
}

// Opens an existing file for writing without blocking; waits for a FIFO's reader.
int openExisting(const char* path, OUTFILEMARK* mark) {
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    const int fd = open(path, O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) return fd;
    if (errno == ENOENT) {  // a link to a file not made yet: make it
      const int made = open(path, O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
      if (made >= 0) markMade(made, mark);
      return made;
    }
    if (errno == EINTR && OUTFILEQuit == 0) continue;
    if (errno != ENXIO) return -1;
    if (OUTFILEQuit != 0) {
      errno = EINTR;
      return -1;
    }
    const auto waited = std::chrono::steady_clock::now() - start;
    if (waited >= std::chrono::milliseconds(OUTFILEReaderWaitMs)) {
      errno = ENXIO;
      return -1;
    }
    poll(nullptr, 0, retryMs);
  }
}

}  // namespace

int OUTFILEOpen(const char* path, OUTFILEMARK* mark) {
  *mark = OUTFILEMARK{};
  if (path == nullptr) {
    errno = ENOENT;
    return -1;
  }
  int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd >= 0) {
    markMade(fd, mark);
    return fd;
  }
  if (errno != EEXIST) return -1;
  fd = openExisting(path, mark);
  if (fd < 0) return -1;
  struct stat info;
  if (fstat(fd, &info) != 0) {
    const int error = errno;
    close(fd);
    errno = error;
    return -1;
  }
  if (S_ISREG(info.st_mode)) {
    if (ftruncate(fd, 0) != 0) {
      const int error = errno;
      close(fd);
      errno = error;
      return -1;
    }
    markMade(fd, mark);
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

std::FILE* OUTFILEOpenStream(const char* path, OUTFILEMARK* mark) {
  const int fd = OUTFILEOpen(path, mark);
  if (fd < 0) return nullptr;
  std::FILE* file = fdopen(fd, "wb");
  if (file != nullptr) return file;
  const int error = errno;
  close(fd);
  OUTFILERemove(path, *mark);
  errno = error;
  return nullptr;
}

bool OUTFILECheck(const char* path) {
  struct stat info;
  if (path == nullptr || path[0] == '\0') {
    errno = ENOENT;
    return false;
  }
  if (stat(path, &info) == 0) {
    if (S_ISDIR(info.st_mode)) {
      errno = EISDIR;
      return false;
    }
    return access(path, W_OK) == 0;
  }
  if (errno != ENOENT) return false;
  // A new name: its directory must exist and take new files.
  const std::string name(path);
  const size_t slash = name.find_last_of('/');
  const std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : name.substr(0, slash);
  if (stat(parent.c_str(), &info) != 0) return false;
  if (!S_ISDIR(info.st_mode)) {
    errno = ENOTDIR;
    return false;
  }
  return access(parent.c_str(), W_OK | X_OK) == 0;
}

const char* OUTFILEReason(int error) {
  static_assert(OUTFILEReaderWaitMs == 10000, "the reason below names the wait");
  if (error == ENXIO) return "no program opened the FIFO for reading within 10 s";
  return error != 0 ? std::strerror(error) : "write error";
}

void OUTFILERemove(const char* path, const OUTFILEMARK& mark) {
  struct stat info;
  if (path == nullptr || !mark.made || stat(path, &info) != 0) return;
  if (S_ISREG(info.st_mode) && info.st_dev == mark.device && info.st_ino == mark.inode) {
    unlink(path);
  }
}
