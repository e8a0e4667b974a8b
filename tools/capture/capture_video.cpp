// The video writer: a Y4M file (or standard output), or an MP4, GIF or WebM file
// encoded by ffmpeg.

#include "capture_output.h"

#include <strings.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "capture_encoder.h"
#include "capture_files.h"
#include "outfile.h"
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

// Opens the stream's file and writes what precedes the first frame.
bool startY4M(VIDEOOUT* video) {
  const PICTURE& picture = video->picture;
  OUTFILEMARK mark;  // what the run made is removed by its path, as an encoded file is
  video->file = CaptureIsStdout(video->path) ? stdout : OUTFILEOpenStream(video->path, &mark);
  if (video->file == nullptr) return false;
  // Square pixels, progressive frames, full-range 4:4:4 chroma.
  return std::fprintf(video->file, "YUV4MPEG2 W%d H%d F%d:1 Ip A1:1 C444 XCOLORRANGE=FULL\n",
                      picture.width * picture.scale, picture.height * picture.scale,
                      picture.rate) > 0;
}

// Closes the stream's file; false when writing it failed.
bool closeY4M(VIDEOOUT* video) {
  if (video->file == nullptr) return false;
  bool ok = std::fflush(video->file) == 0 && std::ferror(video->file) == 0;
  ok = std::fclose(video->file) == 0 && ok;
  video->file = nullptr;
  return ok;
}

// Ends whatever the stream still has open.
void closeStream(VIDEOOUT* video) {
  if (video->file != nullptr) closeY4M(video);
  ENCODERStop(&video->encoder);
}

}  // namespace

VideoKind VIDEOOUTKind(const char* path) {
  if (path == nullptr) return VideoKind::None;
  if (hasExtension(path, ".y4m") || CaptureIsStdout(path)) return VideoKind::Y4M;
  if (hasExtension(path, ".mp4")) return VideoKind::MP4;
  if (hasExtension(path, ".gif")) return VideoKind::GIF;
  if (hasExtension(path, ".webm")) return VideoKind::WebM;
  return VideoKind::None;
}

// Creates the stream with its header and the buffer of one enlarged frame.
VIDEOOUT* VIDEOOUTOpen(const char* path, PICTURE picture, bool sound, const VIDEOSTYLE* style) {
  if (VIDEOOUTKind(path) == VideoKind::None) return nullptr;
  if (picture.width <= 0 || picture.height <= 0 || picture.scale <= 0) return nullptr;
  auto* video = static_cast<VIDEOOUT*>(std::calloc(1, sizeof(VIDEOOUT)));
  if (video == nullptr) {
    errno = ENOMEM;
    return nullptr;
  }
  video->kind = VIDEOOUTKind(path);
  video->picture = picture;
  if (style != nullptr) video->style = *style;
  video->path = CaptureCopyString(path);
  if (video->path == nullptr) {
    VIDEOOUTFree(&video);
    errno = ENOMEM;
    return nullptr;
  }
  if (ENCODEREncodes(video->kind)) {
    // ffmpeg has not made the file when it cannot start; leave a file of that name alone.
    // ffmpeg enlarges wherever the file stays the same: a GIF at every scale, an MP4
    // or WebM at an even one, whose 4:2:0 colour blocks lie within single pixels.
    const bool enlargedThere = video->kind == VideoKind::GIF || picture.scale % 2 == 0;
    PICTURE sent = picture;
    if (enlargedThere) sent.scale = 1;
    const int enlarge = enlargedThere ? picture.scale : 1;
    const ENCODERJOB job{video->kind, path, sent, sound, enlarge, video->style};
    video->encoder = ENCODERStart(job);
    if (video->encoder == nullptr) {
      const int error = errno;
      VIDEOOUTFree(&video);
      errno = error;
    }
    return video;
  }
  const size_t pixels = size_t(picture.width) * picture.height * picture.scale * picture.scale;
  video->frameBytes = frameMarkerLength + 3 * pixels;
  video->frame = static_cast<uint8_t*>(std::malloc(video->frameBytes));
  if (video->frame == nullptr) {
    VIDEOOUTFree(&video);
    errno = ENOMEM;
    return nullptr;
  }
  if (!startY4M(video)) {
    const int error = errno;
    // A file that could not be opened was not made by this run; leave it alone.
    if (video->file == nullptr) VIDEOOUTFree(&video);
    VIDEOOUTDiscard(&video);
    errno = error;
    return nullptr;
  }
  std::memcpy(video->frame, frameMarker, frameMarkerLength);
  return video;
}

// Converts and appends one picture.
bool VIDEOOUTWrite(VIDEOOUT* video, const uint32_t* pixels) {
  if (video == nullptr || pixels == nullptr) return false;
  const int64_t index = video->given++;
  if (video->kind == VideoKind::GIF && video->style.gifStep > 1 &&
      index % video->style.gifStep != 0) {
    return true;  // a GIF at a lower rate keeps every n-th frame from the first
  }
  if (video->encoder != nullptr) return ENCODERWriteFrame(video->encoder, pixels);
  if (video->file == nullptr) return false;
  Y4MFill(pixels, video->picture, video->frame + frameMarkerLength);
  return std::fwrite(video->frame, 1, video->frameBytes, video->file) == video->frameBytes;
}

bool VIDEOOUTHasSound(const VIDEOOUT* video) {
  return video != nullptr && video->encoder != nullptr && video->encoder->sound >= 0;
}

bool VIDEOOUTWriteSound(VIDEOOUT* video, const uint8_t* bytes, uint64_t length) {
  return VIDEOOUTHasSound(video) && ENCODERWriteSound(video->encoder, bytes, length);
}

bool VIDEOOUTFinish(VIDEOOUT* video, uint64_t soundBytes) {
  if (video == nullptr) return false;
  if (video->encoder != nullptr) return ENCODERFinish(&video->encoder, soundBytes);
  return closeY4M(video);
}

void VIDEOOUTFree(VIDEOOUT** video) {
  if (video == nullptr || *video == nullptr) return;
  closeStream(*video);
  std::free((*video)->frame);
  std::free((*video)->path);
  std::free(*video);
  *video = nullptr;
}

// Closes the stream and removes what it wrote.
void VIDEOOUTDiscard(VIDEOOUT** video) {
  if (video == nullptr || *video == nullptr) return;
  closeStream(*video);
  CaptureRemoveFile((*video)->path);
  VIDEOOUTFree(video);
}

