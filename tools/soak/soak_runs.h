// The soak's run bookkeeping: one record per run of a scene with the memory figures
// at its first and last frames and what its set-up and its frame loop kept, filled
// in by the hook that sees every shown picture.
#pragma once

#include <SDL.h>

#include <cstdint>

#include "show/demo.h"
#include "keys.h"
#include "soak_ledger.h"

constexpr int32_t maxRuns = 8192;
constexpr int32_t histogramSize = 64;  // allocations per frame; the last bucket holds the rest
constexpr int32_t maxKeys = 1 << 16;

// Memory at one shown frame.
struct Memory {
  Live live;         // every block the ledger holds
  Live sets;         // blocks made by the set-ups of later runs: the scenes' own sets
  Live loops;        // blocks made by frame loops and still alive
  uint64_t heap;     // the C library's figure: bytes in use, small and mapped blocks
  uint64_t rss;      // anonymous resident bytes
};

// One run of one scene, from its first frame to its last. Its blocks are those with
// tags after the last frame of the run before: tags up to firstTag were made by its
// set-up (and the fade-out), later ones by its frame loop.
struct Run {
  DemoScene scene;
  int32_t number;       // 1 for the first run of this scene
  int32_t frames;
  int32_t cycleFrame;   // frames of the endless cycle before it began
  int32_t firstTag;
  int32_t lastTag;
  Live setup;           // live blocks of its set-up
  Live loop;            // live blocks of its frame loop
  Memory before;        // at the last frame of the run before (start-up for the first)
  Memory first;         // at its first frame
  Memory last;          // at its last frame
  int32_t changes;      // loop frames at which a figure differed from the frame before
  int32_t firstChange;  // the first of them, counting the run's first frame as 1
  uint32_t histogram[histogramSize];
  uint64_t mostAllocations;       // by one frame
  uint64_t mostOnNoteFrames;      // by one frame whose music step mixed a note
  uint64_t mostOffNoteFrames;
  int64_t mostKeptAtFrameEnd;     // blocks of this loop alive at the end of a frame
};

struct Soak {
  int32_t frames;       // frames of the scene cycle to run
  int32_t rareRounds;   // further runs of each rare scene after the first cycle
  bool verbose;
  bool inCycle;         // the endless cycle has begun
  int32_t warmRuns;     // runs before it: the first cycle and the rare rounds
  int32_t cycleFrames;
  int32_t keyCount;     // scripted presses; with a script the show starts at once
  ScriptedKey keys[maxKeys];
  int32_t lastFrame;    // frame counter at the last shown frame
  bool fadeSeen;        // a fade-out step was shown since the last frame
  bool quitQueued;
  Memory previous;      // the figures last taken
  Memory startUp;
  uint64_t allocationsAtFrame;
  int32_t runCount;
  Run runs[maxRuns];
};

extern Soak soak;

// The figures now; the C library's heap figure walks its free lists, so a call that
// does not ask for it keeps the last one taken.
Memory SOAKMeasure(bool withHeap);
// Live bytes apart from the sets that later set-ups made (the objects scene's 128
// shapes, the curves' points, the stars), which each run of a scene replaces.
int64_t SOAKRest(const Memory& m);
int64_t SOAKDifference(uint64_t a, uint64_t b);
// Called at every shown picture. A picture without a new frame count is a step of a
// fade-out, which every scene begins with, so the next frame starts a new run.
void SOAKOnShow(const SDL_Surface*, void*);
