// The capture's output files: a video stream (a Y4M file, or an MP4, GIF or WebM
// file encoded by an ffmpeg process fed through pipes, with the capture's sound),
// numbered PNG frames in a directory, and a WAV file. Each writer remembers what it
// created, so that a failed capture can remove it again; only regular files are ever
// removed.
#pragma once

#include <cstdint>
#include <cstdio>

#include "outfile.h"

// The video container a path asks for, by its extension ("-" is Y4M on standard
// output).
enum class VideoKind { None, Y4M, MP4, GIF, WebM };

struct ENCODER;

// Picture size, enlargement and rate shared by the video and PNG writers.
struct PICTURE {
  int width;   // of the show's picture, before enlargement
  int height;
  int scale;   // nearest-neighbour enlargement, 1 to 8
  int rate;    // frames per second of the output
};

// How an MP4, GIF or WebM is encoded beyond its picture.
struct VIDEOSTYLE {
  bool best;               // the slower MP4 and WebM settings, smaller for their quality
  int gifStep;             // a GIF keeps every gifStep-th frame it is given (0 or 1: each)
  int paletteSize;         // colours of the GIF's one palette for the whole clip, 0: none
  uint32_t palette[256];   // 0x00RRGGBB
};

struct VIDEOOUT {
  VideoKind kind;
  std::FILE* file;   // the Y4M file (standard output for "-")
  ENCODER* encoder;  // the ffmpeg process of the other kinds
  char* path;        // owned copy
  PICTURE picture;
  VIDEOSTYLE style;
  int64_t given;     // frames given so far
  uint8_t* frame;    // one enlarged Y4M frame, owned
  size_t frameBytes;
};

// The longest --png directory name: its frame files must stay within the system's
// limit on a path's length.
constexpr size_t SHOTSMaxDirectory = 4000;

struct SHOTS {
  char* directory;     // owned copy, without trailing slashes
  size_t madeFrom;     // length of the shallowest directory this run made, 0 for none
  int64_t* written;    // frame numbers of the files written, owned
  int64_t count;
  int64_t capacity;
};

struct WAVOUT {
  std::FILE* file;
  char* path;           // owned copy
  OUTFILEMARK mark;     // whether the run made the file, which a failure then removes
  bool stream;          // a pipe or FIFO: the header, sent first, gives no length
  uint64_t dataBytes;   // sample bytes written after the header
  uint64_t limitBytes;  // never more than this many
};

// The kind of video the path names: .y4m or "-", .mp4, .gif, .webm, or None for
// anything else.
VideoKind VIDEOOUTKind(const char* path);
// Whether an executable ffmpeg is on PATH.
bool VIDEOOUTHaveEncoder();
// Creates the file (or starts ffmpeg, which muxes the sound of VIDEOOUTWriteSound
// into an MP4 or WebM when `sound` is set) and writes the stream header; null on
// failure.
VIDEOOUT* VIDEOOUTOpen(const char* path, PICTURE picture, bool sound = false,
                       const VIDEOSTYLE* style = nullptr);
// Appends one picture of width x height 0x00RRGGBB pixels; false when writing fails.
bool VIDEOOUTWrite(VIDEOOUT* video, const uint32_t* pixels);
// Whether the stream takes the capture's sound.
bool VIDEOOUTHasSound(const VIDEOOUT* video);
// Appends sound bytes (mono, 16-bit, 44100 Hz); false when writing fails.
bool VIDEOOUTWriteSound(VIDEOOUT* video, const uint8_t* bytes, uint64_t length);
// Flushes and closes the stream (pads the sound with silence to `soundBytes` and
// waits for ffmpeg); false when anything failed.
bool VIDEOOUTFinish(VIDEOOUT* video, uint64_t soundBytes = 0);
// Frees the record (closing the stream if still open) and keeps the file.
void VIDEOOUTFree(VIDEOOUT** video);
// Closes the stream if still open, removes the file and frees the record.
void VIDEOOUTDiscard(VIDEOOUT** video);

// Uses the directory, creating it and its missing parents; null with errno set when
// that fails or the name is longer than SHOTSMaxDirectory.
SHOTS* SHOTSOpen(const char* directory);
// Writes DIRECTORY/frame-NNNNNN.png; false when writing fails.
bool SHOTSWrite(SHOTS* shots, int64_t frame, const uint32_t* pixels, PICTURE picture);
// Frees the record and keeps the files.
void SHOTSFree(SHOTS** shots);
// Removes every file written, and the directories this run made.
void SHOTSDiscard(SHOTS** shots);

// Creates the file with a provisional header; null on failure. An output that cannot
// seek back (a pipe, a FIFO, standard output on either) gets a header whose sizes
// say "unknown, to the end", as streaming tools write.
WAVOUT* WAVOUTOpen(const char* path, uint64_t limitBytes);
// Appends sample bytes, up to the limit; false when writing fails.
bool WAVOUTWrite(WAVOUT* wav, const uint8_t* bytes, uint64_t length);
// Cuts or pads the data with silence to exactly `bytes`, writes the final header and
// closes the file; a stream is only padded up to `bytes` and ends where the sound
// reached (at most one device buffer past them). False when anything failed.
bool WAVOUTFinish(WAVOUT* wav, uint64_t bytes);
// Frees the record (closing the file if still open) and keeps the file.
void WAVOUTFree(WAVOUT** wav);
// Closes the file if still open, removes it and frees the record.
void WAVOUTDiscard(WAVOUT** wav);
