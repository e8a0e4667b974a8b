// The soak's run bookkeeping: the hook at every shown picture books the blocks made
// since the picture before to the run of the scene they belong to.

#include "soak_runs.h"

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "audio/music.h"
#include "headless/headless.h"
#include "platform/fps.h"
#include "soak_report.h"

Soak soak;

namespace {

constexpr int32_t heapEvery = 25;        // frames between readings of the C library's figure

// The run whose stretch the tag belongs to, or null while it is pending.
Run* runOf(int32_t tag) {
  if (soak.runCount == 0 || tag > soak.runs[soak.runCount - 1].lastTag) return nullptr;
  int32_t low = 0;
  int32_t high = soak.runCount - 1;
  while (low < high) {
    const int32_t middle = (low + high) / 2;
    if (soak.runs[middle].lastTag >= tag) high = middle;
    else low = middle + 1;
  }
  return &soak.runs[low];
}

void subtract(Live& live, const Block& block) {
  live.bytes -= block.size;
  --live.blocks;
}

void add(Live& to, const Live& from) {
  to.bytes += from.bytes;
  to.blocks += from.blocks;
}

// Anonymous resident bytes (resident less file-backed and shared pages), read from
// /proc without allocating; the program's own code pages faulting in do not count.
uint64_t anonymousResident() {
  const int fd = open("/proc/self/statm", O_RDONLY);
  if (fd < 0) return 0;
  char text[160];
  const ssize_t length = read(fd, text, sizeof text - 1);
  close(fd);
  if (length <= 0) return 0;
  text[length] = '\0';
  unsigned long long size = 0, resident = 0, shared = 0;
  if (std::sscanf(text, "%llu %llu %llu", &size, &resident, &shared) != 3) return 0;
  return (resident - shared) * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
}

}  // namespace

void SOAKForgetBlock(const Block& block) {
  subtract(ledger.total, block);
  Run* run = runOf(block.tag);
  if (run == nullptr) subtract(ledger.pending, block);
  else subtract(block.tag <= run->firstTag ? run->setup : run->loop, block);
}

Memory SOAKMeasure(bool withHeap) {
  Memory m{};
  m.live = ledger.total;
  for (int32_t i = 0; i < soak.runCount; ++i) {
    add(m.loops, soak.runs[i].loop);
    if (soak.runs[i].number > 1) add(m.sets, soak.runs[i].setup);
  }
  if (withHeap) {
    const struct mallinfo2 info = mallinfo2();
    m.heap = info.uordblks + info.hblkhd;
  } else {
    m.heap = soak.previous.heap;
  }
  m.rss = anonymousResident();
  return m;
}

int64_t SOAKRest(const Memory& m) { return m.live.bytes - m.sets.bytes; }

int64_t SOAKDifference(uint64_t a, uint64_t b) { return static_cast<int64_t>(a) - static_cast<int64_t>(b); }

namespace {

int32_t runNumber(DemoScene scene) {
  int32_t number = 1;
  for (int32_t i = 0; i < soak.runCount; ++i)
    if (soak.runs[i].scene == scene) ++number;
  return number;
}

// The first frame after a fade-out: the stretch since the last frame was set-up.
void beginRun(int32_t tag) {
  if (soak.runCount > 0) SOAKPrintRun(soak.runs[soak.runCount - 1], false);
  if (soak.runCount == maxRuns) {
    std::fputs("soak: too many scene runs to keep\n", stderr);
    std::_Exit(2);
  }
  Run& run = soak.runs[soak.runCount];
  run = Run{};
  run.scene = demo.scene;
  run.number = runNumber(demo.scene);
  run.frames = 1;
  run.cycleFrame = soak.cycleFrames;
  run.firstTag = run.lastTag = tag;
  run.setup = ledger.pending;
  ledger.pending = Live{};
  run.before = soak.runCount > 0 ? soak.runs[soak.runCount - 1].last : soak.startUp;
  ++soak.runCount;
  run.first = run.last = soak.previous = SOAKMeasure(true);
}

// A frame of the loop: the stretch since the last frame belongs to the loop; the
// figures are compared with the frame before.
void continueRun(Run& run, int32_t tag, uint64_t allocations) {
  ++run.frames;
  run.lastTag = tag;
  add(run.loop, ledger.pending);
  ledger.pending = Live{};
  const Memory now = SOAKMeasure(run.frames % heapEvery == 0);
  soak.previous = now;
  const bool moved = now.live.bytes != run.last.live.bytes || now.live.blocks != run.last.live.blocks ||
                     now.heap != run.last.heap || now.rss != run.last.rss;
  if (moved) {
    ++run.changes;
    if (run.firstChange == 0) run.firstChange = run.frames;
    if (soak.verbose) {
      std::printf("  %s frame %" PRId32 ": live %+" PRId64 " B %+" PRId64 " blocks, malloc %+" PRId64
                  ", rss %+" PRId64 "\n",
                  KEYSSceneName(run.scene), run.frames, now.live.bytes - run.last.live.bytes,
                  now.live.blocks - run.last.live.blocks, SOAKDifference(now.heap, run.last.heap),
                  SOAKDifference(now.rss, run.last.rss));
    }
  }
  run.last = now;
  ++run.histogram[allocations < histogramSize ? allocations : histogramSize - 1];
  if (allocations > run.mostAllocations) run.mostAllocations = allocations;
  // The frame's music step mixed a note when it set the countdown back to the period.
  const bool note = demo.music != nullptr && demo.music->countdown == demo.music->period;
  uint64_t& most = note ? run.mostOnNoteFrames : run.mostOffNoteFrames;
  if (allocations > most) most = allocations;
  if (run.loop.blocks > run.mostKeptAtFrameEnd) run.mostKeptAtFrameEnd = run.loop.blocks;
}

}  // namespace

void SOAKOnShow(const SDL_Surface*, void*) {
  const int32_t tag = ledger.tag;
  ++ledger.tag;
  const int32_t frame = FPSFrameCount();
  if (frame == soak.lastFrame) {
    soak.fadeSeen = true;
    return;
  }
  const uint64_t allocations = ledger.allocations - soak.allocationsAtFrame;
  if (soak.fadeSeen || soak.runCount == 0) beginRun(tag);
  else continueRun(soak.runs[soak.runCount - 1], tag, allocations);
  soak.fadeSeen = false;
  soak.lastFrame = frame;
  soak.allocationsAtFrame = ledger.allocations;
  if (soak.inCycle) ++soak.cycleFrames;
  // Escape, polled at the end of this very frame.
  if (!soak.quitQueued && soak.inCycle && soak.cycleFrames >= soak.frames) {
    HEADLESSQueueKey(HEADLESSTicks(), SDLK_ESCAPE);
    soak.quitQueued = true;
  }
}

