// The video writer: a Y4M file, or an MP4 file encoded by ffmpeg through a pipe.

#include "capture_output.h"

#include <strings.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "capture_encoder.h"
#include "capture_files.h"
#include "capture_y4m.h"

namespace {

constexpr char frameMarker[] = "FRAME\n";
constexpr size_t frameMarkerLength = sizeof frameMarker - 1;

// Whether the path ends in the extension, letters compared without case.
bool hasExtension(const char* path, const char* extension) {
  const size_t length = std::strlen(path);
  const size_t tail = std::strlen(extension);
  return length > tail && strcasecmp(path + length - tail, extension) == 0;
}

// Opens the stream's file or pipe and writes what precedes the first frame.
bool startStream(VIDEOOUT* video) {
  const PICTURE& picture = video->picture;
  if (video->kind == VideoKind::MP4) {
    char* command = ENCODERCommand(video->path, picture);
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

}  // namespace

// The kind of video the path names.
VideoKind VIDEOOUTKind(const char* path) {
  if (path == nullptr) return VideoKind::None;
  if (hasExtension(path, ".y4m")) return VideoKind::Y4M;
  if (hasExtension(path, ".mp4")) return VideoKind::MP4;
  return VideoKind::None;
}

// Creates the stream with its header and the buffer of one enlarged frame.
VIDEOOUT* VIDEOOUTOpen(const char* path, PICTURE picture) {
  if (VIDEOOUTKind(path) == VideoKind::None) return nullptr;
  if (picture.width <= 0 || picture.height <= 0 || picture.scale <= 0) return nullptr;
  auto* video = static_cast<VIDEOOUT*>(std::calloc(1, sizeof(VIDEOOUT)));
  if (video == nullptr) {
    errno = ENOMEM;
    return nullptr;
  }
  video->kind = VIDEOOUTKind(path);
  video->picture = picture;
  const size_t pixels = size_t(picture.width) * picture.height * picture.scale * picture.scale;
  video->frameBytes = video->kind == VideoKind::Y4M ? frameMarkerLength + 3 * pixels : 4 * pixels;
  video->frame = static_cast<uint8_t*>(std::malloc(video->frameBytes));
  video->path = CaptureCopyString(path);
  if (video->frame == nullptr || video->path == nullptr) {
    VIDEOOUTFree(&video);
    errno = ENOMEM;
    return nullptr;
  }
  if (!startStream(video)) {
    const int error = errno;
    // A file that could not be opened was not made by this run; leave it alone.
    if (video->file == nullptr) VIDEOOUTFree(&video);
    VIDEOOUTDiscard(&video);
    errno = error;
    return nullptr;
  }
  if (video->kind == VideoKind::Y4M) std::memcpy(video->frame, frameMarker, frameMarkerLength);
  return video;
}

// Converts and appends one picture.
bool VIDEOOUTWrite(VIDEOOUT* video, const uint32_t* pixels) {
  if (video == nullptr || video->file == nullptr || pixels == nullptr) return false;
  if (video->kind == VideoKind::Y4M) {
    Y4MFill(pixels, video->picture, video->frame + frameMarkerLength);
  } else {
    ENCODERFillRaw(pixels, video->picture, video->frame);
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
  CaptureRemoveFile((*video)->path);
  VIDEOOUTFree(video);
}

