// Helpers the capture's writers share.

#include "capture_files.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

char* CaptureCopyString(const char* text) {
  // The length counts the terminator, so "ab" takes 3 bytes; text must not be null.
  const size_t length = std::strlen(text) + 1;
  auto* copy = static_cast<char*>(std::malloc(length));
  if (copy != nullptr) std::memcpy(copy, text, length);
  return copy;
}

void CaptureRemoveFile(const char* path) {
  struct stat info;
  // A null path or failed stat removes nothing, and a failed removal goes unreported.
  if (path != nullptr && stat(path, &info) == 0 && S_ISREG(info.st_mode)) std::remove(path);
}
