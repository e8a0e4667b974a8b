// The encoder: finding ffmpeg on PATH, the command that starts it, and the raw
// frames it reads.

#include "capture_encoder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

bool VIDEOOUTHaveEncoder() {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return false;
  for (const char* start = path;; ++start) {
    const char* end = std::strchr(start, ':');
    const size_t length = end != nullptr ? size_t(end - start) : std::strlen(start);
    char candidate[4096];
    if (length == 0) {
      std::snprintf(candidate, sizeof candidate, "./ffmpeg");  // an empty entry is "."
    } else {
      std::snprintf(candidate, sizeof candidate, "%.*s/ffmpeg", static_cast<int>(length), start);
    }
    struct stat info;
    if (stat(candidate, &info) == 0 && S_ISREG(info.st_mode) && access(candidate, X_OK) == 0) {
      return true;
    }
    if (end == nullptr) return false;
    start = end;
  }
}

char* ENCODERCommand(const char* path, PICTURE picture) {
  char head[256];
  std::snprintf(head, sizeof head,
                "ffmpeg -hide_banner -loglevel error -y -f rawvideo -pix_fmt bgr0 -s %dx%d "
                "-r %d -i - -pix_fmt yuv420p -crf 12 -movflags +faststart 'file:",
                picture.width * picture.scale, picture.height * picture.scale, picture.rate);
  auto* command = static_cast<char*>(std::malloc(std::strlen(head) + 4 * std::strlen(path) + 2));
  if (command == nullptr) return nullptr;
  char* end = ::stpcpy(command, head);
  for (const char* c = path; *c != '\0'; ++c) {
    if (*c == '\'') {
      end = ::stpcpy(end, "'\\''");  // close the quote, an escaped quote, reopen
    } else {
      *end++ = *c;
    }
  }
  std::strcpy(end, "'");
  return command;
}

void ENCODERFillRaw(const uint32_t* pixels, PICTURE picture, uint8_t* bytes) {
  const size_t width = size_t(picture.width) * picture.scale;
  auto* out = reinterpret_cast<uint32_t*>(bytes);
  for (int sy = 0; sy < picture.height; ++sy) {
    const uint32_t* source = pixels + size_t(sy) * picture.width;
    uint32_t* row = out + size_t(sy) * picture.scale * width;
    for (int sx = 0; sx < picture.width; ++sx) {
      std::fill_n(row + size_t(sx) * picture.scale, picture.scale, source[sx] & 0x00FFFFFFu);
    }
    for (int k = 1; k < picture.scale; ++k) std::memcpy(row + k * width, row, width * 4);
  }
}
