// The three containers walked from their first byte: every length they give must
// land inside the file, and the last structure must end exactly at its end.

#include "capture_container.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace {

// The file read at chosen places, a video being far too large to hold whole; a
// read beyond the end gives zeros, which the walks below never accept as whole.
class Bytes {
 public:
  explicit Bytes(std::FILE* file, uint64_t size) : file_(file), size_(size) {}
  size_t size() const { return size_t(size_); }
  char operator[](size_t at) const {
    if (at < start_ || at >= start_ + sizeof chunk_) load(at);
    return chunk_[at - start_];
  }
  int compare(size_t at, size_t length, const char* text) const {
    for (size_t i = 0; i < length; ++i) {
      if ((*this)[at + i] != text[i]) return 1;
    }
    return 0;
  }
  std::string substr(size_t at, size_t length) const {
    std::string text;
    for (size_t i = 0; i < length; ++i) text += (*this)[at + i];
    return text;
  }

 private:
  void load(size_t at) const {
    start_ = at;
    const size_t got = fseeko(file_, off_t(at), SEEK_SET) == 0 ? std::fread(chunk_, 1, sizeof chunk_, file_) : 0;
    for (size_t i = got; i < sizeof chunk_; ++i) chunk_[i] = 0;
  }
  std::FILE* file_;
  uint64_t size_;
  mutable size_t start_ = SIZE_MAX / 2;
  mutable char chunk_[4096] = {};
};

// The big-endian value of `count` bytes at `at`.
uint64_t big(const Bytes& bytes, size_t at, int count) {
  uint64_t value = 0;
  for (int i = 0; i < count; ++i) value = value << 8 | uint8_t(bytes[at + size_t(i)]);
  return value;
}

// MP4: top-level boxes (32-bit size and type, a 64-bit size after a size of 1, a
// size of 0 for "to the end") tiling the file, the index (moov) and data among them.
const char* checkMp4(const Bytes& bytes) {
  bool index = false, data = false;
  size_t at = 0;
  while (at < bytes.size()) {
    if (bytes.size() - at < 8) return "the MP4 ends inside a box header";
    uint64_t size = big(bytes, at, 4);
    const std::string type = bytes.substr(at + 4, 4);
    if (size == 1) {
      if (bytes.size() - at < 16) return "the MP4 ends inside a box header";
      size = big(bytes, at + 8, 8);
    } else if (size == 0) {
      size = bytes.size() - at;
    }
    if (size < 8 || size > bytes.size() - at) return "the MP4 is cut short inside a box";
    index |= type == "moov";
    data |= type == "mdat";
    at += size_t(size);
  }
  if (!index) return "the MP4 has no index (moov): ffmpeg did not finish it";
  return data ? nullptr : "the MP4 has no frames (mdat)";
}

// Skips GIF data sub-blocks (a length byte, that many bytes, up to a length of 0).
bool skipSubBlocks(const Bytes& bytes, size_t& at) {
  while (at < bytes.size()) {
    const size_t length = uint8_t(bytes[at++]);
    if (length == 0) return true;
    at += length;
  }
  return false;
}

// GIF: the header, the screen descriptor and its colour table, then extensions and
// images up to the trailer, which must be the last byte.
const char* checkGif(const Bytes& bytes) {
  if (bytes.size() < 13 || (bytes.compare(0, 6, "GIF89a") != 0 && bytes.compare(0, 6, "GIF87a") != 0)) {
    return "the GIF has no header";
  }
  auto table = [](uint8_t packed) { return (packed & 0x80) != 0 ? 3u << ((packed & 7) + 1) : 0u; };
  size_t at = 13 + table(uint8_t(bytes[10]));
  bool image = false;
  while (at < bytes.size()) {
    const uint8_t kind = uint8_t(bytes[at++]);
    if (kind == 0x3B) {
      if (at != bytes.size()) return "the GIF has bytes after its trailer";
      return image ? nullptr : "the GIF has no frames";
    }
    if (kind == 0x21) {  // an extension: its label, then sub-blocks
      ++at;
    } else if (kind == 0x2C) {  // an image: descriptor, colour table, code size, data
      if (at + 9 > bytes.size()) break;
      at += 9 + table(uint8_t(bytes[at + 8])) + 1;
      image = true;
    } else {
      return "the GIF holds a block it does not define";
    }
    if (!skipSubBlocks(bytes, at)) break;
  }
  return "the GIF is cut short: it has no trailer";
}

// An EBML variable-length number at `at`: its length in bytes from the first byte's
// leading zeros; `marker` keeps the length bit (element IDs keep it, sizes drop it).
bool readVint(const Bytes& bytes, size_t& at, bool marker, uint64_t& value, bool& unknown) {
  if (at >= bytes.size()) return false;
  const uint8_t first = uint8_t(bytes[at]);
  int length = 1;
  while (length <= 8 && (first & (0x80 >> (length - 1))) == 0) ++length;
  if (length > 8 || at + size_t(length) > bytes.size()) return false;
  value = big(bytes, at, length);
  const uint64_t bits = 7 * uint64_t(length);
  if (!marker) value &= (uint64_t(1) << bits) - 1;
  unknown = !marker && value == (uint64_t(1) << bits) - 1;
  at += size_t(length);
  return true;
}

// WebM: the EBML header, then the segment whose size (written last, when ffmpeg
// finishes) must end at the file's end, holding frames (clusters) and their index (cues).
const char* checkWebm(const Bytes& bytes) {
  constexpr uint64_t ebml = 0x1A45DFA3, segment = 0x18538067, cluster = 0x1F43B675,
                     cues = 0x1C53BB6B;
  size_t at = 0;
  uint64_t id = 0, size = 0;
  bool unknown = false;
  if (!readVint(bytes, at, true, id, unknown) || id != ebml) return "the WebM has no header";
  if (!readVint(bytes, at, false, size, unknown) || size > bytes.size() - at) {
    return "the WebM is cut short in its header";
  }
  at += size_t(size);
  if (!readVint(bytes, at, true, id, unknown) || id != segment ||
      !readVint(bytes, at, false, size, unknown)) {
    return "the WebM has no segment";
  }
  if (unknown) return "the WebM's segment has no size: ffmpeg did not finish it";
  if (size != bytes.size() - at) return "the WebM is cut short: its segment is not whole";
  bool frames = false, index = false;
  while (at < bytes.size()) {
    if (!readVint(bytes, at, true, id, unknown) || !readVint(bytes, at, false, size, unknown) ||
        unknown || size > bytes.size() - at) {
      return "the WebM is cut short inside its segment";
    }
    frames |= id == cluster;
    index |= id == cues;
    at += size_t(size);
  }
  if (!frames) return "the WebM has no frames";
  return index ? nullptr : "the WebM has no index (cues): ffmpeg did not finish it";
}

}  // namespace

const char* CONTAINERCheck(VideoKind kind, const char* path) {
  struct stat info;
  if (path == nullptr || stat(path, &info) != 0) return "ffmpeg reported success but made no file";
  if (!S_ISREG(info.st_mode)) return nullptr;  // nothing to read back from a device
  if (info.st_size == 0) return "ffmpeg reported success but the file is empty";
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return "the file cannot be read back";
  const Bytes bytes(file, uint64_t(info.st_size));
  const char* problem = nullptr;
  switch (kind) {
    case VideoKind::MP4: problem = checkMp4(bytes); break;
    case VideoKind::GIF: problem = checkGif(bytes); break;
    case VideoKind::WebM: problem = checkWebm(bytes); break;
    default: break;
  }
  std::fclose(file);
  return problem;
}
