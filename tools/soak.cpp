// The soak driver: runs the show on the headless back end for hours of its own time
// and watches its memory, the live heap and the resident set, at every shown frame.
// It prints a line at the end of every scene and a verdict, and exits with status 1
// when memory grew where it must not. Built with SOAK_COUNT_ALLOCATIONS it also
// counts every allocation and checks what each frame allocates and keeps.

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include <SDL.h>

#include "demo.h"
#include "fps.h"
#include "headless.h"
#include "music.h"
#include "scenes.h"
#include "sdldpy.h"

// The capture and soak programs open the display with the windowed program's flags.
const uint32_t SDLDPYVideoFlags = 0x10000001u;

#ifndef SOAK_COUNT_ALLOCATIONS
#define SOAK_COUNT_ALLOCATIONS 0
#endif

namespace {

// Every allocation and release of the process, counted by the replacements below.
struct Counts {
  uint64_t allocations;
  uint64_t releases;
};
Counts counts;

}  // namespace

#if SOAK_COUNT_ALLOCATIONS
// The C library's own allocator, behind the counting replacements of the standard
// functions; operator new and delete go through the same replacements.
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* block);

// Counts a fresh block.
void* malloc(size_t size) noexcept {
  void* block = __libc_malloc(size);
  if (block != nullptr) ++counts.allocations;
  return block;
}

// Counts a released block.
void free(void* block) noexcept {
  if (block == nullptr) return;
  ++counts.releases;
  __libc_free(block);
}

void* calloc(size_t count, size_t size) noexcept {
  void* block = __libc_calloc(count, size);
  if (block != nullptr) ++counts.allocations;
  return block;
}

// A moved block counts as one release and one allocation.
void* realloc(void* block, size_t size) noexcept {
  if (block == nullptr) return malloc(size);
  if (size == 0) {
    free(block);
    return nullptr;
  }
  void* moved = __libc_realloc(block, size);
  if (moved != nullptr) {
    ++counts.allocations;
    ++counts.releases;
  }
  return moved;
}

void* memalign(size_t alignment, size_t size) noexcept {
  void* block = __libc_memalign(alignment, size);
  if (block != nullptr) ++counts.allocations;
  return block;
}

void* aligned_alloc(size_t alignment, size_t size) noexcept { return memalign(alignment, size); }

int posix_memalign(void** out, size_t alignment, size_t size) noexcept {
  void* block = memalign(alignment, size);
  if (block == nullptr) return ENOMEM;
  *out = block;
  return 0;
}
}  // extern "C"

void* operator new(size_t size) {
  void* block = malloc(size == 0 ? 1 : size);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}
void* operator new[](size_t size) { return operator new(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return malloc(size == 0 ? 1 : size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return malloc(size == 0 ? 1 : size); }
void operator delete(void* block) noexcept { free(block); }
void operator delete[](void* block) noexcept { free(block); }
void operator delete(void* block, size_t) noexcept { free(block); }
void operator delete[](void* block, size_t) noexcept { free(block); }
#endif

namespace {

constexpr bool counting = SOAK_COUNT_ALLOCATIONS != 0;
constexpr int32_t maxRuns = 4096;
constexpr int32_t histogramSize = 64;  // allocations per frame, the last bucket holds the rest
constexpr int32_t framesPerHour = 25 * 3600;

// Memory at one instant: live heap bytes (small blocks and mapped ones) and resident set.
struct Memory {
  uint64_t heap;
  uint64_t rss;
};

// One run of one scene, from its first frame to its last.
struct Run {
  DemoScene scene;
  int32_t number;       // 1 for the first run of this scene
  int32_t firstFrame;   // frame counter at its first frame
  int32_t frames;
  Memory before;        // at the last frame of the run before (start-up for the first)
  Memory first;         // at its first frame, after its set-up
  Memory last;          // at its last frame
  Memory peak;          // the highest values at any of its frames
  int32_t heapChanges;  // frames after the first whose heap differed from the frame before
  int32_t rssChanges;
  int32_t firstChange;  // the first such frame, counted from 1 at the run's first frame
  // Allocation counting: per frame, from one shown frame to the next.
  uint32_t histogram[histogramSize];
  uint64_t mostAllocations;
  uint64_t mostOnNoteFrames;  // frames in which the music mixed a note
  int64_t mostKept;           // allocations minus releases over one frame
  int64_t leastKept;
  int32_t keptFrames;         // frames that kept something
};

struct Soak {
  int32_t frames;      // frames of the scene cycle to run
  int32_t rareRounds;  // runs of the two rare scenes before the cycle
  DemoScene first;
  bool verbose;
  bool inCycle;        // the rare rounds are over
  int32_t cycleFrames;
  int32_t lastFrame;   // frame counter at the last shown frame
  bool fadeSeen;       // a fade-out step was shown since the last frame
  bool quitQueued;
  int32_t runCount;
  Run runs[maxRuns];
  Memory previous;     // at the last shown frame
  Counts atLastFrame;
  Memory startUp;
};

Soak soak;
char outputBuffer[1 << 16];  // stdout's buffer, so that printing never allocates

const char* sceneName(DemoScene scene) {
  switch (scene) {
    case DemoScene::Words: return "words";
    case DemoScene::Objects: return "objects";
    case DemoScene::Scrollers: return "scrollers";
    case DemoScene::Stars: return "stars";
    case DemoScene::Curves: return "curves";
  }
  return "?";
}

// Resident set in bytes, read from /proc without allocating.
uint64_t residentBytes() {
  const int fd = open("/proc/self/statm", O_RDONLY);
  if (fd < 0) return 0;
  char text[128];
  const ssize_t length = read(fd, text, sizeof text - 1);
  close(fd);
  if (length <= 0) return 0;
  text[length] = '\0';
  unsigned long long size = 0;
  unsigned long long resident = 0;
  if (std::sscanf(text, "%llu %llu", &size, &resident) != 2) return 0;
  return resident * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
}

Memory measure() {
  const struct mallinfo2 info = mallinfo2();
  return Memory{info.uordblks + info.hblkhd, residentBytes()};
}

int64_t signedDifference(uint64_t a, uint64_t b) {
  return static_cast<int64_t>(a) - static_cast<int64_t>(b);
}

// The typical allocations per frame of a run: the most frequent count.
int32_t typicalAllocations(const Run& run) {
  int32_t best = 0;
  for (int32_t i = 1; i < histogramSize; ++i)
    if (run.histogram[i] > run.histogram[best]) best = i;
  return best;
}

void printRun(const Run& run, bool cut) {
  std::printf("%-9s run %-3" PRId32 " frames %5" PRId32 "  heap %9" PRIu64 " B (set-up %+7" PRId64
              ", loop %+" PRId64 ")  rss %6" PRIu64 " kB (set-up %+5" PRId64 ", loop %+" PRId64 ")",
              sceneName(run.scene), run.number, run.frames, run.last.heap,
              signedDifference(run.first.heap, run.before.heap),
              signedDifference(run.last.heap, run.first.heap), run.last.rss / 1024,
              signedDifference(run.first.rss, run.before.rss) / 1024,
              signedDifference(run.last.rss, run.first.rss) / 1024);
  if (counting) {
    std::printf("  allocations/frame max %" PRIu64 " typical %" PRId32 " kept %+" PRId64 "..%+" PRId64,
                run.mostAllocations, typicalAllocations(run), run.leastKept, run.mostKept);
  }
  std::printf("%s\n", cut ? "  (cut by the quit)" : "");
}

// Counts the scene's earlier runs.
int32_t runNumber(DemoScene scene) {
  int32_t number = 1;
  for (int32_t i = 0; i < soak.runCount; ++i)
    if (soak.runs[i].scene == scene) ++number;
  return number;
}

void beginRun(const Memory& now) {
  if (soak.runCount > 0) printRun(soak.runs[soak.runCount - 1], false);
  if (soak.runCount == maxRuns) {
    std::fputs("soak: too many scene runs to keep\n", stderr);
    std::_Exit(2);
  }
  Run& run = soak.runs[soak.runCount];
  run = Run{};
  run.scene = demo.scene;
  run.number = runNumber(demo.scene);
  run.firstFrame = FPSFrameCount();
  run.frames = 1;
  run.before = soak.runCount > 0 ? soak.runs[soak.runCount - 1].last : soak.startUp;
  run.first = run.last = run.peak = now;
  run.leastKept = INT64_MAX;
  run.mostKept = INT64_MIN;
  ++soak.runCount;
}

// Books one frame of the loop: memory against the frame before, and with counting
// what the frame allocated and kept.
void continueRun(Run& run, const Memory& now) {
  ++run.frames;
  const bool heapMoved = now.heap != soak.previous.heap;
  const bool rssMoved = now.rss != soak.previous.rss;
  if (heapMoved) ++run.heapChanges;
  if (rssMoved) ++run.rssChanges;
  if ((heapMoved || rssMoved) && run.firstChange == 0) run.firstChange = run.frames;
  if (soak.verbose && (heapMoved || rssMoved)) {
    std::printf("  %s frame %" PRId32 ": heap %+" PRId64 " rss %+" PRId64 "\n", sceneName(run.scene),
                run.frames, signedDifference(now.heap, soak.previous.heap),
                signedDifference(now.rss, soak.previous.rss));
  }
  run.last = now;
  if (now.heap > run.peak.heap) run.peak.heap = now.heap;
  if (now.rss > run.peak.rss) run.peak.rss = now.rss;
  if (!counting) return;
  const uint64_t allocations = counts.allocations - soak.atLastFrame.allocations;
  const int64_t kept = static_cast<int64_t>(allocations) -
                       static_cast<int64_t>(counts.releases - soak.atLastFrame.releases);
  ++run.histogram[allocations < histogramSize ? allocations : histogramSize - 1];
  if (allocations > run.mostAllocations) run.mostAllocations = allocations;
  // The step of the frame before mixed a note when the countdown was just reset.
  if (demo.music->countdown == demo.music->period && allocations > run.mostOnNoteFrames)
    run.mostOnNoteFrames = allocations;
  if (kept > run.mostKept) run.mostKept = kept;
  if (kept < run.leastKept) run.leastKept = kept;
  if (kept != 0) ++run.keptFrames;
}

// Called at every shown picture. A picture without a new frame count is a step of
// a fade-out, which every scene begins with, so the next frame starts a new run.
void onShow(const SDL_Surface*, void*) {
  const int32_t frame = FPSFrameCount();
  if (frame == soak.lastFrame) {
    soak.fadeSeen = true;
    return;
  }
  const Memory now = measure();
  if (soak.fadeSeen || soak.runCount == 0) beginRun(now);
  else continueRun(soak.runs[soak.runCount - 1], now);
  soak.fadeSeen = false;
  soak.lastFrame = frame;
  soak.previous = now;
  soak.atLastFrame = counts;
  if (soak.inCycle) ++soak.cycleFrames;
  // Escape, polled at the end of this very frame.
  if (!soak.quitQueued && soak.inCycle && soak.cycleFrames >= soak.frames) {
    HEADLESSQueueKey(HEADLESSTicks(), SDLK_ESCAPE);
    soak.quitQueued = true;
  }
}

// The runs whose loop frames changed the heap or the resident set, and with counting
// the frames that allocated more than the display's two surfaces or kept anything.
// The first run of every scene may settle (the music's scratch buffer, the audio
// queue's slots); every later run must not move at all.
int32_t countFailures() {
  int32_t failures = 0;
  for (int32_t i = 0; i < soak.runCount; ++i) {
    const Run& run = soak.runs[i];
    if (run.number == 1) continue;
    bool failed = run.heapChanges != 0 || run.rssChanges != 0;
    if (counting) failed = failed || run.keptFrames != 0 || run.mostAllocations > 2;
    if (!failed) continue;
    ++failures;
    std::printf("GROWTH: %s run %" PRId32 ": %" PRId32 " heap and %" PRId32
                " rss changes in its loop, first at its frame %" PRId32 "\n",
                sceneName(run.scene), run.number, run.heapChanges, run.rssChanges, run.firstChange);
  }
  return failures;
}

// After the first run of each scene, scene ends must not climb: the heap and the
// resident set at every later scene end stay within what the first cycle reached.
int32_t countClimbs(const Memory& firstCycle) {
  int32_t climbs = 0;
  for (int32_t i = 0; i < soak.runCount; ++i) {
    const Run& run = soak.runs[i];
    if (run.number == 1) continue;
    if (run.last.heap <= firstCycle.heap && run.last.rss <= firstCycle.rss) continue;
    ++climbs;
    std::printf("CLIMB: %s run %" PRId32 " ends at heap %" PRIu64 " rss %" PRIu64 " kB\n",
                sceneName(run.scene), run.number, run.last.heap, run.last.rss / 1024);
  }
  return climbs;
}

// Prints the last run, the totals and the verdict; exits 1 on growth.
void report() {
  if (soak.runCount == 0) {
    std::puts("soak: no frame was shown");
    std::fflush(stdout);
    std::_Exit(1);
  }
  printRun(soak.runs[soak.runCount - 1], true);
  Memory firstCycle{0, 0};
  for (int32_t i = 0; i < soak.runCount; ++i) {
    const Run& run = soak.runs[i];
    if (run.number != 1) continue;
    if (run.last.heap > firstCycle.heap) firstCycle.heap = run.last.heap;
    if (run.last.rss > firstCycle.rss) firstCycle.rss = run.last.rss;
  }
  const Run& end = soak.runs[soak.runCount - 1];
  int64_t frames = 0;
  for (int32_t i = 0; i < soak.runCount; ++i) frames += soak.runs[i].frames;
  std::printf("soak: %" PRId32 " scene runs, %" PRId64 " frames, %.2f hours of show time\n",
              soak.runCount, frames, static_cast<double>(HEADLESSTicks()) / 3.6e6);
  std::printf("soak: first cycle peak heap %" PRIu64 " B rss %" PRIu64 " kB; at the end heap %" PRIu64
              " B rss %" PRIu64 " kB\n",
              firstCycle.heap, firstCycle.rss / 1024, end.last.heap, end.last.rss / 1024);
  const int32_t failures = countFailures() + countClimbs(firstCycle);
  std::printf("soak: %s\n", failures == 0 ? "PASS (no growth after the first cycle)" : "FAIL");
  std::fflush(stdout);
  if (failures != 0) std::_Exit(1);
}

bool parseScene(const char* name, DemoScene& scene) {
  const struct {
    const char* name;
    DemoScene scene;
  } names[] = {{"words", DemoScene::Words},
               {"objects", DemoScene::Objects},
               {"scrollers", DemoScene::Scrollers},
               {"stars", DemoScene::Stars},
               {"curves", DemoScene::Curves}};
  for (const auto& entry : names) {
    if (std::strcmp(entry.name, name) != 0) continue;
    scene = entry.scene;
    return true;
  }
  return false;
}

bool parseCount(const char* text, int32_t& value) {
  char* end = nullptr;
  const long parsed = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || parsed < 0 || parsed > INT32_MAX) return false;
  value = static_cast<int32_t>(parsed);
  return true;
}

[[noreturn]] void usage(const char* problem) {
  std::fprintf(stderr,
               "soak: %s\n"
               "usage: soak [--frames N] [--hours H] [--rare K] [--scene NAME] [--verbose]\n"
               "  --frames N    frames of the scene cycle (default %d, one hour at 25 per second)\n"
               "  --hours H     the same in hours of show time\n"
               "  --rare K      run the stars and curves scenes K times each first (default 2)\n"
               "  --scene NAME  start the cycle at words, objects, scrollers, stars or curves\n"
               "  --verbose     print every frame at which the heap or the resident set moved\n",
               problem, framesPerHour);
  std::exit(2);
}

void parseArguments(int argc, char** argv) {
  soak.frames = framesPerHour;
  soak.rareRounds = 2;
  soak.first = DemoScene::Words;
  for (int i = 1; i < argc; ++i) {
    const char* option = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    int32_t number = 0;
    if (std::strcmp(option, "--verbose") == 0) {
      soak.verbose = true;
      continue;
    }
    if (value == nullptr) usage("an option lacks its value");
    ++i;
    if (std::strcmp(option, "--frames") == 0 && parseCount(value, number) && number > 0) {
      soak.frames = number;
    } else if (std::strcmp(option, "--hours") == 0 && parseCount(value, number) && number > 0 &&
               number <= INT32_MAX / framesPerHour) {
      soak.frames = number * framesPerHour;
    } else if (std::strcmp(option, "--rare") == 0 && parseCount(value, number)) {
      soak.rareRounds = number;
    } else if (std::strcmp(option, "--scene") == 0 && parseScene(value, soak.first)) {
    } else {
      usage("bad option or value");
    }
  }
}

}  // namespace

// Starts the show as SDL's start-up code would, runs the rare rounds, then the cycle
// until the frame budget is used up and Escape ends it; the verdict runs at exit.
int main(int argc, char** argv) {
  std::setvbuf(stdout, outputBuffer, _IOLBF, sizeof outputBuffer);
  parseArguments(argc, argv);
  SDL_Init(SDL_INIT_NOPARACHUTE);
  std::atexit(SDL_Quit);
  std::atexit(report);
  HEADLESSSetShowHook(onShow, nullptr);
  DemoInit();
  soak.startUp = measure();
  soak.lastFrame = FPSFrameCount();
  for (int32_t k = 0; k < soak.rareRounds; ++k) {
    SceneStars();
    SceneCurves();
  }
  soak.inCycle = true;
  DemoRun(soak.first);
}
