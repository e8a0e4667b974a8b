// The encoded side of the video writer: an ffmpeg process, started without a shell,
// that reads raw 32-bit frames on its standard input and, for a video with sound,
// the capture's sound on a second pipe.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "capture_child.h"
#include "capture_output.h"

// The sound's pipe is this descriptor in the ffmpeg process.
constexpr int EncoderSoundDescriptor = 3;
// Threads of the encoders: fixed, so that every machine makes the same bytes.
constexpr int EncoderThreads = 4;

// What one ffmpeg run makes.
struct ENCODERJOB {
  VideoKind kind;    // MP4, GIF or WebM
  const char* path;
  PICTURE picture;   // the frames as sent
  bool sound;        // mux the capture's sound (a GIF has none)
  int enlarge = 1;   // ffmpeg enlarges the frames it reads this many times
  VIDEOSTYLE style{};
};

// A running ffmpeg process and the frames that wait for their sound.
struct ENCODER {
  CHILD child;             // the ffmpeg process
  int frames;              // write end of ffmpeg's standard input; -1 once closed
  int sound;               // write end of the sound pipe; -1 without sound or once closed
  PICTURE picture;
  uint64_t soundPerFrame;  // bytes of sound that one output frame lasts
  uint64_t soundBytes;     // sound written so far
  int64_t framesWritten;
  uint32_t* held;          // pictures waiting for their sound, a ring, owned
  int heldFirst;
  int heldCount;
  uint8_t* raw;            // one enlarged frame, owned
  size_t rawBytes;
};

// Whether the video kind goes through ffmpeg.
bool ENCODEREncodes(VideoKind kind);
// The argument vector of the ffmpeg run, argv[0] "ffmpeg" first.
std::vector<std::string> ENCODERArguments(const ENCODERJOB& job);
// Whether the ffmpeg on PATH has the named encoder (asks `ffmpeg -encoders` once);
// false with CHILDFailure set when ffmpeg could not be asked.
bool ENCODERHas(const char* encoder);
// Starts ffmpeg with both pipes; null with errno set when that fails.
ENCODER* ENCODERStart(const ENCODERJOB& job);
// Sends one picture of width x height 0x00RRGGBB pixels, once the sound has
// reached its end; false when ffmpeg stopped reading.
bool ENCODERWriteFrame(ENCODER* encoder, const uint32_t* pixels);
// Sends sound bytes and the frames they complete; false when ffmpeg stopped reading.
bool ENCODERWriteSound(ENCODER* encoder, const uint8_t* bytes, uint64_t length);
// Pads the sound with silence to `soundBytes`, sends the frames still held, closes
// both pipes and waits for ffmpeg; false when anything failed. Frees the encoder.
bool ENCODERFinish(ENCODER** encoder, uint64_t soundBytes);
// Closes both pipes, kills ffmpeg and frees the encoder (after a failure, when the
// file is removed anyway).
void ENCODERStop(ENCODER** encoder);
// Fills one enlarged frame of 32-bit pixels, bytes B, G, R, 0 in memory.
void ENCODERFillRaw(const uint32_t* pixels, PICTURE picture, uint8_t* bytes);
