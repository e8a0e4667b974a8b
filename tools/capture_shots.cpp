// The PNG writer: numbered frames in a directory, each remembered so that a failed
// run can remove them again.

#include "capture_output.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "capture_files.h"
#include "pngwrite.h"

namespace {

// Frees a shots record and what it owns.
void freeShots(SHOTS** shots) {
  std::free((*shots)->written);
  std::free((*shots)->directory);
  std::free(*shots);
  *shots = nullptr;
}

// The file name of a PNG frame.
void shotPath(const SHOTS* shots, int64_t frame, char* path, size_t size) {
  std::snprintf(path, size, "%s/frame-%06lld.png", shots->directory,
                static_cast<long long>(frame));
}

// Remembers a written frame number.
bool rememberShot(SHOTS* shots, int64_t frame) {
  if (shots->count == shots->capacity) {
    const int64_t capacity = shots->capacity == 0 ? 64 : shots->capacity * 2;
    void* grown = std::realloc(shots->written, size_t(capacity) * sizeof(int64_t));
    if (grown == nullptr) return false;
    shots->written = static_cast<int64_t*>(grown);
    shots->capacity = capacity;
  }
  shots->written[shots->count++] = frame;
  return true;
}

}  // namespace

// Uses the directory, or makes it when it does not exist.
SHOTS* SHOTSOpen(const char* directory) {
  if (directory == nullptr || directory[0] == '\0') return nullptr;
  struct stat info;
  const bool exists = stat(directory, &info) == 0;
  if (exists && !S_ISDIR(info.st_mode)) {
    errno = ENOTDIR;
    return nullptr;
  }
  if (!exists && mkdir(directory, 0777) != 0) return nullptr;
  auto* shots = static_cast<SHOTS*>(std::calloc(1, sizeof(SHOTS)));
  if (shots != nullptr) shots->directory = CaptureCopyString(directory);
  if (shots == nullptr || shots->directory == nullptr) {
    if (!exists) rmdir(directory);
    std::free(shots);
    return nullptr;
  }
  shots->madeDirectory = !exists;
  return shots;
}

// Writes one numbered PNG frame.
bool SHOTSWrite(SHOTS* shots, int64_t frame, const uint32_t* pixels, PICTURE picture) {
  if (shots == nullptr || pixels == nullptr || frame < 0) return false;
  char path[4096];
  shotPath(shots, frame, path, sizeof path);
  if (!PNGWrite(path, pixels, picture.width, picture.height, picture.scale)) return false;
  if (rememberShot(shots, frame)) return true;
  CaptureRemoveFile(path);
  return false;
}

// Keeps the files.
void SHOTSFree(SHOTS** shots) {
  if (shots == nullptr || *shots == nullptr) return;
  freeShots(shots);
}

// Removes the files, then the directory if this run made it.
void SHOTSDiscard(SHOTS** shots) {
  if (shots == nullptr || *shots == nullptr) return;
  char path[4096];
  for (int64_t i = 0; i < (*shots)->count; ++i) {
    shotPath(*shots, (*shots)->written[i], path, sizeof path);
    CaptureRemoveFile(path);
  }
  if ((*shots)->madeDirectory) rmdir((*shots)->directory);
  freeShots(shots);
}

