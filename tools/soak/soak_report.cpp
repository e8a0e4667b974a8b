// The soak's verdict: later runs of a scene must neither move in their loops nor keep
// their set-ups, the rest of the heap must not climb, and the resident set may rise
// only as far as the live heap's highest value did.

#include "soak_report.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

#include "headless/headless.h"

namespace {

constexpr int64_t allocatorSlack = 64 * 1024;  // resident growth the heap's layout may take

int32_t typicalAllocations(const Run& run) {
  int32_t best = 0;
  for (int32_t i = 1; i < histogramSize; ++i)
    if (run.histogram[i] > run.histogram[best]) best = i;
  return best;
}

}  // namespace

void SOAKPrintRun(const Run& run, bool cut) {
  std::printf("%-9s %3" PRId32 " frames %4" PRId32 "  live %7" PRId64 " B %5" PRId64
              " blocks = rest %7" PRId64 " + sets %6" PRId64 "  set-up %+7" PRId64
              "  malloc %7" PRIu64 "  rss %5" PRIu64 " kB  loop: moved %" PRId32
              ", allocs/frame max %" PRIu64 " typical %" PRId32 ", kept at frame ends %" PRId64 "%s\n",
              KEYSSceneName(run.scene), run.number, run.frames, run.last.live.bytes,
              run.last.live.blocks, SOAKRest(run.last), run.last.sets.bytes,
              run.first.live.bytes - run.before.live.bytes, run.last.heap, run.last.rss / 1024,
              run.changes, run.mostAllocations, typicalAllocations(run), run.mostKeptAtFrameEnd,
              cut ? "  (cut by the quit)" : "");
}

namespace {

// A later run of a scene must not move at all in its loop: no frame allocates
// anything, a frame that mixes a note included. The first run of every scene may
// settle once.
int32_t loopFailures() {
  int32_t failures = 0;
  for (int32_t i = 0; i < soak.runCount; ++i) {
    const Run& run = soak.runs[i];
    if (run.number == 1) continue;
    const bool failed = run.changes != 0 || run.mostKeptAtFrameEnd != 0 ||
                        run.mostOffNoteFrames != 0 || run.mostOnNoteFrames != 0;
    if (!failed) continue;
    ++failures;
    std::printf("GROWTH: %s run %" PRId32 ": %" PRId32 " loop frames moved (first at %" PRId32
                "), %" PRId64 " blocks kept, up to %" PRIu64 " allocations in a frame\n",
                KEYSSceneName(run.scene), run.number, run.changes, run.firstChange,
                run.mostKeptAtFrameEnd, run.mostAllocations);
  }
  return failures;
}

// A later run's set-up must be released by the next run of the same scene: what a
// scene makes at each run replaces what it made at the run before.
int32_t replacedFailures() {
  int32_t failures = 0;
  for (int32_t i = 0; i < soak.runCount; ++i) {
    const Run& run = soak.runs[i];
    if (run.number == 1 || run.setup.blocks == 0) continue;
    bool replaced = false;
    for (int32_t j = i + 1; j < soak.runCount && !replaced; ++j) replaced = soak.runs[j].scene == run.scene;
    if (!replaced) continue;
    ++failures;
    std::printf("KEPT: %s run %" PRId32 ": %" PRId64 " blocks of its set-up outlive the next run\n",
                KEYSSceneName(run.scene), run.number, run.setup.blocks);
  }
  return failures;
}

// After the first cycle a run never adds to the rest from one scene end to the next.
int32_t restFailures(int32_t cycleEnd) {
  int32_t failures = 0;
  for (int32_t i = cycleEnd + 1; i < soak.runCount; ++i) {
    const Run& run = soak.runs[i];
    const int64_t added = SOAKRest(run.last) - SOAKRest(soak.runs[i - 1].last);
    if (added <= 0) continue;
    ++failures;
    std::printf("CLIMB: %s run %" PRId32 " adds %" PRId64 " B to the rest\n", KEYSSceneName(run.scene),
                run.number, added);
  }
  return failures;
}

// Once warmed up, the resident set may rise only where the live heap changes, at the
// objects scene's set-up, and all in all by no more than the live heap's highest
// value rose (a larger set of shapes than ever before) and the allocator's slack.
int32_t residentFailures(int32_t warmEnd) {
  int32_t failures = 0;
  const Memory& warm = soak.runs[warmEnd].last;
  uint64_t highestRss = warm.rss;
  int64_t highestLive = 0;
  for (int32_t i = 0; i <= warmEnd; ++i)
    if (soak.runs[i].last.live.bytes > highestLive) highestLive = soak.runs[i].last.live.bytes;
  const int64_t warmLive = highestLive;
  for (int32_t i = warmEnd + 1; i < soak.runCount; ++i) {
    const Run& run = soak.runs[i];
    if (run.last.live.bytes > highestLive) highestLive = run.last.live.bytes;
    if (run.last.rss <= highestRss) continue;
    const bool allowed = run.scene == DemoScene::Objects;
    if (!allowed) ++failures;
    std::printf("%s: %s run %" PRId32 " ends with rss %" PRIu64 " kB (highest before %" PRIu64
                " kB), live %" PRId64 " B\n",
                allowed ? "NOTE" : "CLIMB", KEYSSceneName(run.scene), run.number, run.last.rss / 1024,
                highestRss / 1024, run.last.live.bytes);
    highestRss = run.last.rss;
  }
  const int64_t rise = SOAKDifference(highestRss, warm.rss);
  const int64_t bound = highestLive - warmLive + allocatorSlack;
  std::printf("soak: rss rose %" PRId64 " kB after warming up; the live heap's highest rose %" PRId64
              " B (allowed: that and %" PRId64 " kB)\n",
              rise / 1024, highestLive - warmLive, allocatorSlack / 1024);
  if (rise > bound) {
    std::puts("CLIMB: the resident set rose more than the live heap allows");
    ++failures;
  }
  return failures;
}

// The run that ends the first cycle: the first run of the last scene to run at all.
int32_t firstCycleEnd() {
  int32_t end = 0;
  for (int32_t i = 0; i < soak.runCount; ++i)
    if (soak.runs[i].number == 1) end = i;
  return end;
}

// Per scene: its runs, their frames and the cycle frame at which its last run began.
void printScenes() {
  for (const DemoScene scene : {DemoScene::Words, DemoScene::Objects, DemoScene::Scrollers,
                                DemoScene::Stars, DemoScene::Curves}) {
    int32_t runs = 0;
    int64_t frames = 0;
    int32_t lastStart = -1;
    for (int32_t i = 0; i < soak.runCount; ++i) {
      if (soak.runs[i].scene != scene) continue;
      ++runs;
      frames += soak.runs[i].frames;
      lastStart = soak.runs[i].cycleFrame;
    }
    std::printf("soak: scene %-9s %4" PRId32 " runs %6" PRId64 " frames, last begun at cycle frame %" PRId32
                "\n",
                KEYSSceneName(scene), runs, frames, lastStart);
  }
}

}  // namespace

void SOAKReport() {
  if (soak.runCount == 0) {
    std::puts("soak: FAIL (no frame was shown)");
    std::fflush(stdout);
    std::_Exit(1);
  }
  SOAKPrintRun(soak.runs[soak.runCount - 1], true);
  int64_t frames = 0;
  uint64_t mostAllocations = 0;
  uint64_t mostOnNotes = 0;
  for (int32_t i = 0; i < soak.runCount; ++i) {
    const Run& run = soak.runs[i];
    frames += run.frames;
    if (run.number == 1) continue;
    if (run.mostOffNoteFrames > mostAllocations) mostAllocations = run.mostOffNoteFrames;
    if (run.mostOnNoteFrames > mostOnNotes) mostOnNotes = run.mostOnNoteFrames;
  }
  const int32_t cycleEnd = firstCycleEnd();
  const int32_t warmEnd = soak.warmRuns > 0 ? soak.warmRuns - 1 : cycleEnd;
  const Memory& settled = soak.runs[cycleEnd].last;
  const Memory& warm = soak.runs[warmEnd].last;
  const Memory& end = soak.runs[soak.runCount - 1].last;
  std::printf("soak: %" PRId32 " scene runs, %" PRId64 " frames, %.2f hours of show time\n",
              soak.runCount, frames, static_cast<double>(HEADLESSTicks()) / 3.6e6);
  printScenes();
  std::printf("soak: after the first cycle live %" PRId64 " B (rest %" PRId64 "), malloc %" PRIu64
              " B, rss %" PRIu64 " kB; at the end live %" PRId64 " B (rest %" PRId64 "), malloc %" PRIu64
              " B, rss %" PRIu64 " kB\n",
              settled.live.bytes, SOAKRest(settled), settled.heap, settled.rss / 1024, end.live.bytes,
              SOAKRest(end), end.heap, end.rss / 1024);
  std::printf("soak: warmed up (%" PRId32 " runs) live %" PRId64 " B (rest %" PRId64 "), rss %" PRIu64
              " kB\n",
              warmEnd + 1, warm.live.bytes, SOAKRest(warm), warm.rss / 1024);
  std::printf("soak: later runs allocate per frame at most %" PRIu64 " blocks, %" PRIu64
              " on frames that mix a note, and keep none\n",
              mostAllocations, mostOnNotes);
  int32_t failures = loopFailures() + replacedFailures() + restFailures(cycleEnd) +
                     residentFailures(warmEnd);
  if (ledger.full) {
    std::puts("soak: the ledger filled up; blocks went unrecorded");
    ++failures;
  }
  std::printf("soak: %s\n", failures == 0 ? "PASS (no growth after the first cycle)" : "FAIL");
  std::fflush(stdout);
  if (failures != 0) std::_Exit(1);
}

