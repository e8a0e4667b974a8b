// The capture's output writers. Video frames are enlarged by nearest neighbour and
// written as 4:4:4 Y4M (full-range BT.601 in integers) or piped to ffmpeg as raw
// 32-bit pixels; PNG frames go through PNGWrite; the WAV file takes the device's
// bytes as they are played and gets its final header when the capture ends.

#include "capture_output.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "pngwrite.h"

namespace {

constexpr char FrameMarker[] = "FRAME\n";
constexpr size_t FrameMarkerLength = sizeof FrameMarker - 1;
constexpr size_t WavHeaderBytes = 44;
constexpr uint32_t WavRate = 44100;
constexpr uint16_t WavChannels = 1;
constexpr uint16_t WavBits = 16;

// A heap copy of a string, freed with std::free.
char* copyString(const char* text) {
  const size_t length = std::strlen(text) + 1;
  auto* copy = static_cast<char*>(std::malloc(length));
  if (copy != nullptr) std::memcpy(copy, text, length);
  return copy;
}

// Removes a file this run wrote, never a device or anything else that is not a
// regular file (an output may well have been /dev/stdout).
void removeFile(const char* path) {
  struct stat info;
  if (path != nullptr && stat(path, &info) == 0 && S_ISREG(info.st_mode)) std::remove(path);
}

// Whether the path ends in the extension, letters compared without case.
bool hasExtension(const char* path, const char* extension) {
  const size_t length = std::strlen(path);
  const size_t tail = std::strlen(extension);
  return length > tail && strcasecmp(path + length - tail, extension) == 0;
}

// The clamped 0..255 value of a full-range chroma sum scaled by 2^16.
uint8_t chroma(int32_t scaled) {
  const int32_t value = 128 + ((scaled + 32768) >> 16);
  return static_cast<uint8_t>(std::clamp(value, 0, 255));
}

// Full-range BT.601 luma and chroma of one 0x00RRGGBB pixel; the luma weights sum
// to 2^16, so white stays 255 and black 0.
void toYCbCr(uint32_t pixel, uint8_t& y, uint8_t& cb, uint8_t& cr) {
  const int32_t r = static_cast<int32_t>((pixel >> 16) & 0xFF);
  const int32_t g = static_cast<int32_t>((pixel >> 8) & 0xFF);
  const int32_t b = static_cast<int32_t>(pixel & 0xFF);
  y = static_cast<uint8_t>((19595 * r + 38470 * g + 7471 * b + 32768) >> 16);
  cb = chroma(-11059 * r - 21709 * g + 32768 * b);
  cr = chroma(32768 * r - 27439 * g - 5329 * b);
}

// Fills the three planes of one enlarged Y4M frame.
void fillY4M(const uint32_t* pixels, PICTURE picture, uint8_t* planes) {
  const size_t width = size_t(picture.width) * picture.scale;
  const size_t planeBytes = width * picture.height * picture.scale;
  uint8_t* luma = planes;
  uint8_t* blue = planes + planeBytes;
  uint8_t* red = planes + 2 * planeBytes;
  uint32_t last = 0;  // runs of one colour (mostly black) are converted once
  uint8_t y = 0, cb = 128, cr = 128;
  for (int sy = 0; sy < picture.height; ++sy) {
    const uint32_t* source = pixels + size_t(sy) * picture.width;
    const size_t first = size_t(sy) * picture.scale * width;
    for (int sx = 0; sx < picture.width; ++sx) {
      const uint32_t pixel = source[sx] & 0x00FFFFFFu;
      if (pixel != last) toYCbCr(pixel, y, cb, cr);
      last = pixel;
      const size_t at = first + size_t(sx) * picture.scale;
      luma[at] = y;
      blue[at] = cb;
      red[at] = cr;
      for (int k = 1; k < picture.scale; ++k) {
        luma[at + k] = y;
        blue[at + k] = cb;
        red[at + k] = cr;
      }
    }
    for (int k = 1; k < picture.scale; ++k) {
      for (uint8_t* plane : {luma, blue, red}) {
        std::memcpy(plane + first + k * width, plane + first, width);
      }
    }
  }
}

// Fills one enlarged frame of 32-bit pixels, bytes B, G, R, 0 in memory.
void fillRaw(const uint32_t* pixels, PICTURE picture, uint8_t* bytes) {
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

// The shell command that encodes raw frames from standard input into the path.
// The path is single-quoted for the shell and given as a file: URL so that no
// name can pass for an ffmpeg option.
char* encoderCommand(const char* path, PICTURE picture) {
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

// Opens the stream's file or pipe and writes what precedes the first frame.
bool startStream(VIDEOOUT* video) {
  const PICTURE& picture = video->picture;
  if (video->kind == VideoKind::MP4) {
    char* command = encoderCommand(video->path, picture);
    if (command == nullptr) return false;
    video->file = popen(command, "w");
    std::free(command);
    return video->file != nullptr;
  }
  video->file = std::fopen(video->path, "wb");
  if (video->file == nullptr) return false;
  // Square pixels, progressive frames, full-range 4:4:4 chroma.
  return std::fprintf(video->file, "YUV4MPEG2 W%d H%d F%d:1 Ip A1:1 C444 XCOLORRANGE=FULL\n",
                      picture.width * picture.scale, picture.height * picture.scale,
                      picture.rate) > 0;
}

// Closes the stream's file or pipe; false when it or the encoder failed.
bool closeStream(VIDEOOUT* video) {
  if (video->file == nullptr) return false;
  bool ok = std::fflush(video->file) == 0 && std::ferror(video->file) == 0;
  if (video->kind == VideoKind::MP4) {
    ok = pclose(video->file) == 0 && ok;
  } else {
    ok = std::fclose(video->file) == 0 && ok;
  }
  video->file = nullptr;
  return ok;
}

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

// Stores a 16-bit or 32-bit value little-endian.
void putLittle(uint8_t* at, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

// The 44-byte header of a mono 16-bit 44100 Hz PCM file with that many data bytes.
void wavHeader(uint8_t* header, uint32_t dataBytes) {
  std::memcpy(header, "RIFF", 4);
  putLittle(header + 4, 36 + dataBytes, 4);
  std::memcpy(header + 8, "WAVEfmt ", 8);
  putLittle(header + 16, 16, 4);  // size of the format chunk
  putLittle(header + 20, 1, 2);   // integer PCM
  putLittle(header + 22, WavChannels, 2);
  putLittle(header + 24, WavRate, 4);
  putLittle(header + 28, WavRate * WavChannels * WavBits / 8, 4);
  putLittle(header + 32, WavChannels * WavBits / 8, 2);
  putLittle(header + 34, WavBits, 2);
  std::memcpy(header + 36, "data", 4);
  putLittle(header + 40, dataBytes, 4);
}

// Brings the data to exactly `bytes`: cut what came beyond, pad silence up to it.
bool sizeWavData(WAVOUT* wav, uint64_t bytes) {
  if (std::fflush(wav->file) != 0) return false;
  if (wav->dataBytes > bytes) {
    if (ftruncate(fileno(wav->file), static_cast<off_t>(WavHeaderBytes + bytes)) != 0) {
      return false;
    }
    wav->dataBytes = bytes;
  }
  static const uint8_t silence[4096] = {};
  while (wav->dataBytes < bytes) {
    const size_t chunk = size_t(std::min<uint64_t>(sizeof silence, bytes - wav->dataBytes));
    if (std::fwrite(silence, 1, chunk, wav->file) != chunk) return false;
    wav->dataBytes += chunk;
  }
  return true;
}

}  // namespace

// The kind of video the path names.
VideoKind VIDEOOUTKind(const char* path) {
  if (path == nullptr) return VideoKind::None;
  if (hasExtension(path, ".y4m")) return VideoKind::Y4M;
  if (hasExtension(path, ".mp4")) return VideoKind::MP4;
  return VideoKind::None;
}

// Looks for an executable ffmpeg in every directory of PATH.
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

// Creates the stream with its header and the buffer of one enlarged frame.
VIDEOOUT* VIDEOOUTOpen(const char* path, PICTURE picture) {
  if (VIDEOOUTKind(path) == VideoKind::None) return nullptr;
  if (picture.width <= 0 || picture.height <= 0 || picture.scale <= 0) return nullptr;
  auto* video = static_cast<VIDEOOUT*>(std::calloc(1, sizeof(VIDEOOUT)));
  if (video == nullptr) return nullptr;
  video->kind = VIDEOOUTKind(path);
  video->picture = picture;
  const size_t pixels = size_t(picture.width) * picture.height * picture.scale * picture.scale;
  video->frameBytes = video->kind == VideoKind::Y4M ? FrameMarkerLength + 3 * pixels : 4 * pixels;
  video->frame = static_cast<uint8_t*>(std::malloc(video->frameBytes));
  video->path = copyString(path);
  if (video->frame == nullptr || video->path == nullptr) {
    VIDEOOUTFree(&video);
    return nullptr;
  }
  if (!startStream(video)) {
    // A file that could not be opened was not made by this run; leave it alone.
    if (video->file == nullptr) VIDEOOUTFree(&video);
    VIDEOOUTDiscard(&video);
    return nullptr;
  }
  if (video->kind == VideoKind::Y4M) std::memcpy(video->frame, FrameMarker, FrameMarkerLength);
  return video;
}

// Converts and appends one picture.
bool VIDEOOUTWrite(VIDEOOUT* video, const uint32_t* pixels) {
  if (video == nullptr || video->file == nullptr || pixels == nullptr) return false;
  if (video->kind == VideoKind::Y4M) {
    fillY4M(pixels, video->picture, video->frame + FrameMarkerLength);
  } else {
    fillRaw(pixels, video->picture, video->frame);
  }
  return std::fwrite(video->frame, 1, video->frameBytes, video->file) == video->frameBytes;
}

// Closes the stream.
bool VIDEOOUTFinish(VIDEOOUT* video) {
  if (video == nullptr) return false;
  return closeStream(video);
}

// Frees the record; the file stays.
void VIDEOOUTFree(VIDEOOUT** video) {
  if (video == nullptr || *video == nullptr) return;
  if ((*video)->file != nullptr) closeStream(*video);
  std::free((*video)->frame);
  std::free((*video)->path);
  std::free(*video);
  *video = nullptr;
}

// Closes the stream and removes what it wrote.
void VIDEOOUTDiscard(VIDEOOUT** video) {
  if (video == nullptr || *video == nullptr) return;
  if ((*video)->file != nullptr) closeStream(*video);
  removeFile((*video)->path);
  VIDEOOUTFree(video);
}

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
  if (shots != nullptr) shots->directory = copyString(directory);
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
  removeFile(path);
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
    removeFile(path);
  }
  if ((*shots)->madeDirectory) rmdir((*shots)->directory);
  freeShots(shots);
}

// Creates the file with a header whose sizes are filled in at the end.
WAVOUT* WAVOUTOpen(const char* path, uint64_t limitBytes) {
  if (path == nullptr) return nullptr;
  auto* wav = static_cast<WAVOUT*>(std::calloc(1, sizeof(WAVOUT)));
  if (wav == nullptr) return nullptr;
  wav->limitBytes = limitBytes;
  wav->path = copyString(path);
  if (wav->path != nullptr) wav->file = std::fopen(path, "wb");
  if (wav->file == nullptr) {  // not made by this run: leave it alone
    WAVOUTFree(&wav);
    return nullptr;
  }
  uint8_t header[WavHeaderBytes];
  wavHeader(header, 0);
  if (std::fwrite(header, 1, sizeof header, wav->file) != sizeof header) {
    WAVOUTDiscard(&wav);
    return nullptr;
  }
  return wav;
}

// Appends what fits under the limit.
bool WAVOUTWrite(WAVOUT* wav, const uint8_t* bytes, uint64_t length) {
  if (wav == nullptr || wav->file == nullptr || bytes == nullptr) return false;
  const size_t kept = size_t(std::min(length, wav->limitBytes - wav->dataBytes));
  if (std::fwrite(bytes, 1, kept, wav->file) != kept) return false;
  wav->dataBytes += kept;
  return true;
}

// Sizes the data, writes the final header and closes the file.
bool WAVOUTFinish(WAVOUT* wav, uint64_t bytes) {
  if (wav == nullptr || wav->file == nullptr) return false;
  if (bytes > 0xFFFFFFFFu - 36) return false;  // the RIFF sizes are 32 bits
  uint8_t header[WavHeaderBytes];
  wavHeader(header, static_cast<uint32_t>(bytes));
  bool ok = sizeWavData(wav, bytes) && std::fseek(wav->file, 0, SEEK_SET) == 0 &&
            std::fwrite(header, 1, sizeof header, wav->file) == sizeof header;
  ok = std::fclose(wav->file) == 0 && ok;
  wav->file = nullptr;
  return ok;
}

// Frees the record; the file stays.
void WAVOUTFree(WAVOUT** wav) {
  if (wav == nullptr || *wav == nullptr) return;
  if ((*wav)->file != nullptr) std::fclose((*wav)->file);
  std::free((*wav)->path);
  std::free(*wav);
  *wav = nullptr;
}

// Closes and removes the file.
void WAVOUTDiscard(WAVOUT** wav) {
  if (wav == nullptr || *wav == nullptr) return;
  if ((*wav)->file != nullptr) std::fclose((*wav)->file);
  (*wav)->file = nullptr;
  removeFile((*wav)->path);
  WAVOUTFree(wav);
}
