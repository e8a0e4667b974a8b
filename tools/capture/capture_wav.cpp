// The WAV writer: the device's bytes appended as they are played, under a header
// whose sizes are written when the capture ends.

#include "capture_output.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "capture_files.h"
#include "outfile.h"

namespace {

constexpr size_t wavHeaderBytes = 44;
constexpr uint32_t wavRate = 44100;
constexpr uint16_t wavChannels = 1;
constexpr uint16_t wavBits = 16;
constexpr uint64_t wavMaxData = 0xFFFFFFFFu - 36;  // the RIFF sizes are 32 bits
// Both sizes of a stream that cannot seek back to its header: "to the end".
constexpr uint32_t wavUnknownLength = 0xFFFFFFFFu;

// Stores a 16-bit or 32-bit value little-endian.
void putLittle(uint8_t* at, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

// The 44-byte header of a mono 16-bit 44100 Hz PCM file with that many data bytes.
void wavHeader(uint8_t* header, uint32_t dataBytes) {
  std::memcpy(header, "RIFF", 4);
  putLittle(header + 4, dataBytes == wavUnknownLength ? dataBytes : 36 + dataBytes, 4);
  std::memcpy(header + 8, "WAVEfmt ", 8);
  putLittle(header + 16, 16, 4);  // size of the format chunk
  putLittle(header + 20, 1, 2);   // integer PCM
  putLittle(header + 22, wavChannels, 2);
  putLittle(header + 24, wavRate, 4);
  putLittle(header + 28, wavRate * wavChannels * wavBits / 8, 4);
  putLittle(header + 32, wavChannels * wavBits / 8, 2);
  putLittle(header + 34, wavBits, 2);
  std::memcpy(header + 36, "data", 4);
  putLittle(header + 40, dataBytes, 4);
}

// Brings the data to exactly `bytes`: cut what came beyond, pad silence up to it.
bool sizeWavData(WAVOUT* wav, uint64_t bytes) {
  if (std::fflush(wav->file) != 0) return false;
  if (wav->dataBytes > bytes) {
    if (ftruncate(fileno(wav->file), static_cast<off_t>(wavHeaderBytes + bytes)) != 0) {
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

// Creates the file with a header whose sizes are filled in at the end.
WAVOUT* WAVOUTOpen(const char* path, uint64_t limitBytes) {
  if (path == nullptr) {
    errno = ENOENT;
    return nullptr;
  }
  auto* wav = static_cast<WAVOUT*>(std::calloc(1, sizeof(WAVOUT)));
  if (wav != nullptr) wav->path = CaptureCopyString(path);
  if (wav == nullptr || wav->path == nullptr) {
    WAVOUTFree(&wav);
    errno = ENOMEM;
    return nullptr;
  }
  wav->limitBytes = limitBytes;
  const bool toStdout = CaptureIsStdout(path);
  wav->file = toStdout ? stdout : OUTFILEOpenStream(path, &wav->mark);
  if (wav->file == nullptr) {  // not made by this run: leave it alone
    const int error = errno;
    WAVOUTFree(&wav);
    errno = error;
    return nullptr;
  }
  wav->stream = CaptureCannotSeek(wav->file);
  uint8_t header[wavHeaderBytes];
  wavHeader(header, wav->stream ? wavUnknownLength : 0);
  if (std::fwrite(header, 1, sizeof header, wav->file) != sizeof header) {
    const int error = errno;
    WAVOUTDiscard(&wav);
    errno = error;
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

bool WAVOUTFinish(WAVOUT* wav, uint64_t bytes) {
  if (wav == nullptr || wav->file == nullptr) return false;
  if (bytes > wavMaxData) return false;
  if (wav->stream) {
    // The header went out first: the data ends where the capture stopped.
    bool ok = sizeWavData(wav, std::max(bytes, wav->dataBytes));
    ok = std::fclose(wav->file) == 0 && ok;
    wav->file = nullptr;
    return ok;
  }
  uint8_t header[wavHeaderBytes];
  wavHeader(header, static_cast<uint32_t>(bytes));
  bool ok = sizeWavData(wav, bytes) && std::fseek(wav->file, 0, SEEK_SET) == 0 &&
            std::fwrite(header, 1, sizeof header, wav->file) == sizeof header;
  ok = std::fclose(wav->file) == 0 && ok;
  wav->file = nullptr;
  return ok;
}

void WAVOUTFree(WAVOUT** wav) {
  if (wav == nullptr || *wav == nullptr) return;
  if ((*wav)->file != nullptr) std::fclose((*wav)->file);
  std::free((*wav)->path);
  std::free(*wav);
  *wav = nullptr;
}

void WAVOUTDiscard(WAVOUT** wav) {
  if (wav == nullptr || *wav == nullptr) return;
  if ((*wav)->file != nullptr) std::fclose((*wav)->file);
  (*wav)->file = nullptr;
  OUTFILERemove((*wav)->path, (*wav)->mark);
  WAVOUTFree(wav);
}
