// Helpers the capture's writers share.

#include "capture_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace {

namespace fs = std::filesystem;

constexpr int maxLinks = 40;  // as the kernel's own limit on a chain of links

// The file a path will name: absolute, the last part followed while it is a link
// (even one to a file not made yet), the rest resolved as far as it exists.
fs::path resolved(const char* path) {
  std::error_code error;
  fs::path target = fs::absolute(path, error);
  for (int i = 0; i < maxLinks && fs::is_symlink(fs::symlink_status(target, error)); ++i) {
    const fs::path link = fs::read_symlink(target, error);
    if (error) break;
    target = link.is_absolute() ? link : target.parent_path() / link;
  }
  const fs::path canonical = fs::weakly_canonical(target, error);
  return (error ? target : canonical).lexically_normal();
}

}  // namespace

char* CaptureCopyString(const char* text) {
  const size_t length = std::strlen(text) + 1;
  auto* copy = static_cast<char*>(std::malloc(length));
  if (copy != nullptr) std::memcpy(copy, text, length);
  return copy;
}

bool CaptureCannotSeek(std::FILE* file) {
  const int fd = fileno(file);
  const int flags = fcntl(fd, F_GETFL);
  return flags < 0 || (flags & O_APPEND) != 0 || lseek(fd, 0, SEEK_CUR) != 0;
}

bool CaptureIsStdout(const char* path) { return path != nullptr && std::strcmp(path, "-") == 0; }

void CaptureRemoveFile(const char* path) {
  struct stat info;
  if (path == nullptr || CaptureIsStdout(path)) return;
  if (stat(path, &info) == 0 && S_ISREG(info.st_mode)) std::remove(path);
}

bool CaptureSameFile(const char* a, const char* b) {
  // "-" is standard output, which may itself be one of the files.
  if (CaptureIsStdout(a)) a = "/dev/stdout";
  if (CaptureIsStdout(b)) b = "/dev/stdout";
  struct stat first;
  struct stat second;
  if (stat(a, &first) == 0 && stat(b, &second) == 0) {
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino &&
           !S_ISCHR(first.st_mode);
  }
  return resolved(a) == resolved(b);
}
