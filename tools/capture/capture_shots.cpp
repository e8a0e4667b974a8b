// The PNG writer: numbered frames in a directory (made with its missing parents),
// each remembered so that a failed run can remove them again.

#include "capture_output.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "capture_files.h"
#include "pngwrite.h"

namespace {

// The longest file name a frame gets: "/frame-", up to 19 digits, ".png".
constexpr size_t longestShotName = 7 + 19 + 4;
static_assert(SHOTSMaxDirectory + longestShotName < PATH_MAX);

// Frees a shots record and what it owns.
void freeShots(SHOTS** shots) {
  std::free((*shots)->written);
  std::free((*shots)->directory);
  std::free(*shots);
  *shots = nullptr;
}

// The file name of a PNG frame; the directory's length was checked at open.
void shotPath(const SHOTS* shots, int64_t frame, char (&path)[PATH_MAX]) {
  std::snprintf(path, sizeof path, "%s/frame-%06lld.png", shots->directory,
                static_cast<long long>(frame));
}

// Remembers a written frame number.
bool rememberShot(SHOTS* shots, int64_t frame) {
  if (shots->count == shots->capacity) {
    const int64_t capacity = shots->capacity == 0 ? 64 : shots->capacity * 2;
    void* grown = std::realloc(shots->written, size_t(capacity) * sizeof(int64_t));
    if (grown == nullptr) {
      errno = ENOMEM;
      return false;
    }
    shots->written = static_cast<int64_t*>(grown);
    shots->capacity = capacity;
  }
  shots->written[shots->count++] = frame;
  return true;
}

// Cuts the path back to its parent directory; false when nothing is left to cut.
bool toParent(char* path) {
  char* slash = std::strrchr(path, '/');
  if (slash == nullptr || slash == path) return false;
  while (slash > path && slash[-1] == '/') --slash;  // "a//b" has the parent "a"
  *slash = '\0';
  return true;
}

// Removes the directories this run made, deepest first, up to the shallowest.
void removeMade(char* path, size_t madeFrom) {
  do {
    rmdir(path);
  } while (std::strlen(path) > madeFrom && toParent(path));
}

// Makes the directory and every missing parent. Returns the length of the
// shallowest directory it made (0 for none), or -1 with errno set; a failure part
// of the way removes what it made.
int64_t makeDirectories(char* path) {
  int64_t madeFrom = 0;
  for (char* at = path + 1;; ++at) {
    if (*at != '/' && *at != '\0') continue;
    const char kept = *at;
    *at = '\0';
    struct stat info;
    if (mkdir(path, 0777) == 0) {
      if (madeFrom == 0) madeFrom = at - path;
    } else if (errno != EEXIST || stat(path, &info) != 0 || !S_ISDIR(info.st_mode)) {
      const int error = errno == EEXIST ? ENOTDIR : errno;
      if (madeFrom != 0) removeMade(path, size_t(madeFrom));
      errno = error;
      return -1;
    }
    *at = kept;
    if (kept == '\0') return madeFrom;
  }
}

}  // namespace

SHOTS* SHOTSOpen(const char* directory) {
  if (directory == nullptr || directory[0] == '\0') {
    errno = ENOENT;
    return nullptr;
  }
  if (std::strlen(directory) > SHOTSMaxDirectory) {
    errno = ENAMETOOLONG;
    return nullptr;
  }
  auto* shots = static_cast<SHOTS*>(std::calloc(1, sizeof(SHOTS)));
  if (shots != nullptr) shots->directory = CaptureCopyString(directory);
  if (shots == nullptr || shots->directory == nullptr) {
    std::free(shots);
    errno = ENOMEM;
    return nullptr;
  }
  // Trailing slashes name the same directory; without them the parents are plain.
  for (size_t n = std::strlen(shots->directory); n > 1 && shots->directory[n - 1] == '/'; --n) {
    shots->directory[n - 1] = '\0';
  }
  const int64_t madeFrom = makeDirectories(shots->directory);
  if (madeFrom < 0) {
    const int error = errno;
    freeShots(&shots);
    errno = error;
    return nullptr;
  }
  shots->madeFrom = size_t(madeFrom);
  return shots;
}

bool SHOTSWrite(SHOTS* shots, int64_t frame, const uint32_t* pixels, PICTURE picture) {
  if (shots == nullptr || pixels == nullptr || frame < 0) {
    errno = EINVAL;
    return false;
  }
  char path[PATH_MAX];
  shotPath(shots, frame, path);
  if (!PNGWrite(path, pixels, picture.width, picture.height, picture.scale)) return false;
  if (rememberShot(shots, frame)) return true;
  CaptureRemoveFile(path);
  errno = ENOMEM;
  return false;
}

void SHOTSFree(SHOTS** shots) {
  if (shots == nullptr || *shots == nullptr) return;
  freeShots(shots);
}

void SHOTSDiscard(SHOTS** shots) {
  if (shots == nullptr || *shots == nullptr) return;
  char path[PATH_MAX];
  for (int64_t i = 0; i < (*shots)->count; ++i) {
    shotPath(*shots, (*shots)->written[i], path);
    CaptureRemoveFile(path);
  }
  if ((*shots)->madeFrom != 0) removeMade((*shots)->directory, (*shots)->madeFrom);
  freeShots(shots);
}
