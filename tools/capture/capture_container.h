// Checks that an encoded video ffmpeg reported as written is whole: the file is
// there and its container's structure runs to its last byte (an MP4's boxes with
// its index among them, a GIF's blocks up to its trailer, a WebM's segment of the
// size its header gives), so that a full disk or a cut-off encoder cannot pass.
#pragma once

#include "capture_output.h"

// Null when the file is whole and holds frames, else the reason in a few words.
const char* CONTAINERCheck(VideoKind kind, const char* path);
