// The soak driver: runs the show on the headless back end for hours of its own time
// and watches its memory at every shown frame. Replacements of malloc and operator
// new keep a ledger of every live block and of the stretch of the show that made it;
// beside it stand the C library's own heap figure and the anonymous resident set.
// One line per scene run, then a verdict; exit status 1 when memory grew.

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
#include <initializer_list>
#include <new>

#include <SDL.h>

#include "show/demo.h"
#include "platform/fps.h"
#include "headless/headless.h"
#include "audio/music.h"
#include "show/scenes.h"
#include "platform/sdldpy.h"

// The soak opens the display with the windowed program's flags.
const uint32_t SDLDPYVideoFlags = 0x10000001u;

namespace {

constexpr int tableBits = 18;
constexpr size_t tableSize = size_t{1} << tableBits;
constexpr size_t tableMask = tableSize - 1;
constexpr size_t tableLimit = tableSize / 4 * 3;  // beyond this the probes grow long

// A live block: its address, its requested size and its tag, the number of pictures
// shown before it was made. A tag names the stretch between two shown pictures.
struct Block {
  uintptr_t address;
  uint32_t size;
  int32_t tag;
};

// Live bytes and blocks of one kind.
struct Live {
  int64_t bytes;
  int64_t blocks;
};

// Every allocation of the process. Blocks whose stretch has not been booked to a
// scene run yet are pending; the hook books them at the next shown frame.
struct Ledger {
  uint64_t allocations;
  uint64_t releases;
  Live total;
  Live pending;
  int32_t tag;
  bool full;  // a block went unrecorded
  Block blocks[tableSize];
};
Ledger ledger;

size_t slotOf(uintptr_t address) {
  return static_cast<size_t>((uint64_t{address} >> 4) * 0x9E3779B97F4A7C15ull >> (64 - tableBits));
}

void record(void* block, size_t size) {
  ++ledger.allocations;
  if (ledger.total.blocks >= static_cast<int64_t>(tableLimit)) {
    ledger.full = true;
    return;
  }
  const auto address = reinterpret_cast<uintptr_t>(block);
  size_t i = slotOf(address);
  while (ledger.blocks[i].address != 0) i = (i + 1) & tableMask;
  ledger.blocks[i] = Block{address, static_cast<uint32_t>(size), ledger.tag};
  ledger.total.bytes += static_cast<int64_t>(size);
  ++ledger.total.blocks;
  ledger.pending.bytes += static_cast<int64_t>(size);
  ++ledger.pending.blocks;
}

void forgetBlock(const Block& block);

// Removes the block from the table, closing the gap so that later probes still find
// their blocks; blocks the table never held are passed over.
void erase(void* pointer) {
  ++ledger.releases;
  const auto address = reinterpret_cast<uintptr_t>(pointer);
  size_t i = slotOf(address);
  while (ledger.blocks[i].address != address) {
    if (ledger.blocks[i].address == 0) return;
    i = (i + 1) & tableMask;
  }
  forgetBlock(ledger.blocks[i]);
  for (size_t j = (i + 1) & tableMask; ledger.blocks[j].address != 0; j = (j + 1) & tableMask) {
    const size_t home = slotOf(ledger.blocks[j].address);
    const bool stays = i <= j ? (home > i && home <= j) : (home > i || home <= j);
    if (stays) continue;
    ledger.blocks[i] = ledger.blocks[j];
    i = j;
  }
  ledger.blocks[i] = Block{};
}

}  // namespace

// The C library's own allocator, behind the recording replacements of the standard
// functions; operator new and delete go through the same replacements.
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* block);

void* malloc(size_t size) noexcept {
  void* block = __libc_malloc(size);
  if (block != nullptr) record(block, size);
  return block;
}

void free(void* block) noexcept {
  if (block == nullptr) return;
  erase(block);
  __libc_free(block);
}

void* calloc(size_t count, size_t size) noexcept {
  void* block = __libc_calloc(count, size);
  if (block != nullptr) record(block, count * size);
  return block;
}

// A resized block counts as one release and one allocation.
void* realloc(void* block, size_t size) noexcept {
  if (block == nullptr) return malloc(size);
  if (size == 0) {
    free(block);
    return nullptr;
  }
  void* moved = __libc_realloc(block, size);
  if (moved == nullptr) return nullptr;
  erase(block);
  record(moved, size);
  return moved;
}

void* memalign(size_t alignment, size_t size) noexcept {
  void* block = __libc_memalign(alignment, size);
  if (block != nullptr) record(block, size);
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

namespace {

constexpr int32_t maxRuns = 8192;
constexpr int32_t histogramSize = 64;  // allocations per frame; the last bucket holds the rest
constexpr int32_t framesPerHour = 25 * 3600;
constexpr uint64_t displaySurfaces = 2;  // made and freed by every shown picture
constexpr uint64_t noteAllowance = 4;    // scratch the music step may take when it mixes a note
constexpr int32_t heapEvery = 25;        // frames between readings of the C library's figure
constexpr int64_t allocatorSlack = 64 * 1024;  // resident growth the heap's layout may take
constexpr int32_t maxKeys = 1 << 16;
constexpr uint32_t keyPeriod = 40;       // milliseconds per script frame, as the capture's

// The keys a script may press, named as the capture tool names them; "quit" asks to
// close the window.
struct KeyName {
  const char* name;
  SDLKey symbol;
  SDLMod modifiers;
};
constexpr KeyName keyNames[] = {
    {"escape", SDLK_ESCAPE, KMOD_NONE}, {"q", SDLK_q, KMOD_NONE},      {"Q", SDLK_q, KMOD_LSHIFT},
    {"space", SDLK_SPACE, KMOD_NONE},   {"5", SDLK_5, KMOD_NONE},      {"6", SDLK_6, KMOD_NONE},
    {"8", SDLK_8, KMOD_NONE},           {"b", SDLK_b, KMOD_NONE},      {"g", SDLK_g, KMOD_NONE},
    {"i", SDLK_i, KMOD_NONE},           {"m", SDLK_m, KMOD_NONE},      {"r", SDLK_r, KMOD_NONE},
    {"u", SDLK_u, KMOD_NONE},           {"f2", SDLK_F2, KMOD_NONE},    {"f7", SDLK_F7, KMOD_NONE},
    {"kp5", SDLK_KP5, KMOD_NONE},       {"1", SDLK_1, KMOD_NONE},      {"2", SDLK_2, KMOD_NONE},
    {"3", SDLK_3, KMOD_NONE},           {"4", SDLK_4, KMOD_NONE},      {"7", SDLK_7, KMOD_NONE},
    {"9", SDLK_9, KMOD_NONE},           {"left", SDLK_LEFT, KMOD_NONE}, {"lshift", SDLK_LSHIFT, KMOD_LSHIFT},
};
constexpr const char* quitName = "quit";

// A scripted press: the script frame and the key, or null for a request to quit.
struct ScriptedKey {
  uint32_t frame;
  const KeyName* key;
};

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

Soak soak;
char outputBuffer[1 << 16];  // stdout's buffer, so that printing allocates nothing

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

// Takes a released block off the figures of the stretch that made it.
void forgetBlock(const Block& block) {
  subtract(ledger.total, block);
  Run* run = runOf(block.tag);
  if (run == nullptr) subtract(ledger.pending, block);
  else subtract(block.tag <= run->firstTag ? run->setup : run->loop, block);
}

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

// The figures now; the C library's heap figure walks its free lists, so frames that
// do not ask for it keep the last one taken.
Memory measure(bool withHeap) {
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

// Live bytes apart from the sets that later set-ups made (the objects scene's 128
// shapes, the curves' points, the stars), which each run of a scene replaces.
int64_t rest(const Memory& m) { return m.live.bytes - m.sets.bytes; }

int64_t difference(uint64_t a, uint64_t b) { return static_cast<int64_t>(a) - static_cast<int64_t>(b); }

int32_t typicalAllocations(const Run& run) {
  int32_t best = 0;
  for (int32_t i = 1; i < histogramSize; ++i)
    if (run.histogram[i] > run.histogram[best]) best = i;
  return best;
}

// One line per run: the figures at its last frame, what its set-up made, and what
// its frame loop did: frames whose figures moved, allocations per frame, and the most
// blocks made by its frames and still alive at the end of one.
void printRun(const Run& run, bool cut) {
  std::printf("%-9s %3" PRId32 " frames %4" PRId32 "  live %7" PRId64 " B %5" PRId64
              " blocks = rest %7" PRId64 " + sets %6" PRId64 "  set-up %+7" PRId64
              "  malloc %7" PRIu64 "  rss %5" PRIu64 " kB  loop: moved %" PRId32
              ", allocs/frame max %" PRIu64 " typical %" PRId32 ", kept at frame ends %" PRId64 "%s\n",
              sceneName(run.scene), run.number, run.frames, run.last.live.bytes,
              run.last.live.blocks, rest(run.last), run.last.sets.bytes,
              run.first.live.bytes - run.before.live.bytes, run.last.heap, run.last.rss / 1024,
              run.changes, run.mostAllocations, typicalAllocations(run), run.mostKeptAtFrameEnd,
              cut ? "  (cut by the quit)" : "");
}

int32_t runNumber(DemoScene scene) {
  int32_t number = 1;
  for (int32_t i = 0; i < soak.runCount; ++i)
    if (soak.runs[i].scene == scene) ++number;
  return number;
}

// The first frame after a fade-out: the stretch since the last frame was set-up.
void beginRun(int32_t tag) {
  if (soak.runCount > 0) printRun(soak.runs[soak.runCount - 1], false);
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
  run.first = run.last = soak.previous = measure(true);
}

// A frame of the loop: the stretch since the last frame belongs to the loop; the
// figures are compared with the frame before.
void continueRun(Run& run, int32_t tag, uint64_t allocations) {
  ++run.frames;
  run.lastTag = tag;
  add(run.loop, ledger.pending);
  ledger.pending = Live{};
  const Memory now = measure(run.frames % heapEvery == 0);
  soak.previous = now;
  const bool moved = now.live.bytes != run.last.live.bytes || now.live.blocks != run.last.live.blocks ||
                     now.heap != run.last.heap || now.rss != run.last.rss;
  if (moved) {
    ++run.changes;
    if (run.firstChange == 0) run.firstChange = run.frames;
    if (soak.verbose) {
      std::printf("  %s frame %" PRId32 ": live %+" PRId64 " B %+" PRId64 " blocks, malloc %+" PRId64
                  ", rss %+" PRId64 "\n",
                  sceneName(run.scene), run.frames, now.live.bytes - run.last.live.bytes,
                  now.live.blocks - run.last.live.blocks, difference(now.heap, run.last.heap),
                  difference(now.rss, run.last.rss));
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

// Called at every shown picture. A picture without a new frame count is a step of a
// fade-out, which every scene begins with, so the next frame starts a new run.
void onShow(const SDL_Surface*, void*) {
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

// A later run of a scene must not move at all in its loop: every frame allocates no
// more than the display's two surfaces (and the music's scratch on a note frame) and
// keeps nothing. The first run of every scene may settle once.
int32_t loopFailures() {
  int32_t failures = 0;
  for (int32_t i = 0; i < soak.runCount; ++i) {
    const Run& run = soak.runs[i];
    if (run.number == 1) continue;
    const bool failed = run.changes != 0 || run.mostKeptAtFrameEnd != 0 ||
                        run.mostOffNoteFrames > displaySurfaces ||
                        run.mostOnNoteFrames > displaySurfaces + noteAllowance;
    if (!failed) continue;
    ++failures;
    std::printf("GROWTH: %s run %" PRId32 ": %" PRId32 " loop frames moved (first at %" PRId32
                "), %" PRId64 " blocks kept, up to %" PRIu64 " allocations in a frame\n",
                sceneName(run.scene), run.number, run.changes, run.firstChange,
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
                sceneName(run.scene), run.number, run.setup.blocks);
  }
  return failures;
}

// After the first cycle a run never adds to the rest from one scene end to the next.
int32_t restFailures(int32_t cycleEnd) {
  int32_t failures = 0;
  for (int32_t i = cycleEnd + 1; i < soak.runCount; ++i) {
    const Run& run = soak.runs[i];
    const int64_t added = rest(run.last) - rest(soak.runs[i - 1].last);
    if (added <= 0) continue;
    ++failures;
    std::printf("CLIMB: %s run %" PRId32 " adds %" PRId64 " B to the rest\n", sceneName(run.scene),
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
                allowed ? "NOTE" : "CLIMB", sceneName(run.scene), run.number, run.last.rss / 1024,
                highestRss / 1024, run.last.live.bytes);
    highestRss = run.last.rss;
  }
  const int64_t rise = difference(highestRss, warm.rss);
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
                sceneName(scene), runs, frames, lastStart);
  }
}

// Prints the last run, the totals and the verdict; exits with status 1 on growth.
void report() {
  if (soak.runCount == 0) {
    std::puts("soak: FAIL (no frame was shown)");
    std::fflush(stdout);
    std::_Exit(1);
  }
  printRun(soak.runs[soak.runCount - 1], true);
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
              settled.live.bytes, rest(settled), settled.heap, settled.rss / 1024, end.live.bytes,
              rest(end), end.heap, end.rss / 1024);
  std::printf("soak: warmed up (%" PRId32 " runs) live %" PRId64 " B (rest %" PRId64 "), rss %" PRIu64
              " kB\n",
              warmEnd + 1, warm.live.bytes, rest(warm), warm.rss / 1024);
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

// The key of a name, or null.
const KeyName* keyNamed(const char* name, size_t length) {
  for (const KeyName& key : keyNames)
    if (std::strlen(key.name) == length && std::strncmp(key.name, name, length) == 0) return &key;
  return nullptr;
}

// Reads FRAME:KEY pairs separated by commas into the script.
bool parseKeys(const char* text) {
  const char* item = text;
  while (*item != '\0') {
    const char* end = std::strchr(item, ',');
    if (end == nullptr) end = item + std::strlen(item);
    char* colon = nullptr;
    errno = 0;
    const unsigned long frame = std::strtoul(item, &colon, 10);
    if (colon == item || *colon != ':' || colon >= end || errno != 0 || frame > 10000000) return false;
    const char* name = colon + 1;
    const auto length = static_cast<size_t>(end - name);
    const KeyName* key = keyNamed(name, length);
    const bool quit = length == std::strlen(quitName) && std::strncmp(name, quitName, length) == 0;
    if ((key == nullptr && !quit) || soak.keyCount == maxKeys) return false;
    soak.keys[soak.keyCount++] = ScriptedKey{static_cast<uint32_t>(frame), key};
    item = *end == ',' ? end + 1 : end;
  }
  return soak.keyCount > 0;
}

// Queues every scripted press at its frame's time; before the show starts, so that
// the back end's event queue is part of the start-up.
void queueKeys() {
  for (int32_t i = 0; i < soak.keyCount; ++i) {
    const ScriptedKey& key = soak.keys[i];
    const uint32_t at = key.frame * keyPeriod;
    if (key.key == nullptr) HEADLESSQueueQuit(at);
    else HEADLESSQueueKey(at, key.key->symbol, key.key->modifiers);
  }
}

bool parseCount(const char* text, int32_t& value) {
  char* end = nullptr;
  errno = 0;
  const long parsed = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || errno != 0 || parsed < 0 || parsed > INT32_MAX) return false;
  value = static_cast<int32_t>(parsed);
  return true;
}

[[noreturn]] void usage(const char* problem) {
  std::fprintf(stderr,
               "velk7130-soak: %s\n"
               "usage: velk7130-soak [--frames N | --hours H] [--rare K] [--keys SCRIPT] [--verbose]\n"
               "  --frames N     frames of the endless cycle (default %d: one hour at 25 per second)\n"
               "  --hours H      the same in whole hours of show time\n"
               "  --rare K       the stars and curves scenes run K more times after the first\n"
               "                 cycle, before the endless one (default 2)\n"
               "  --keys SCRIPT  FRAME:KEY presses at FRAME times 40 ms, named as the capture\n"
               "                 tool names them; the show then starts its cycle at once\n"
               "  --verbose      print every loop frame at which a memory figure moved\n",
               problem, framesPerHour);
  std::exit(2);
}

void parseArguments(int argc, char** argv) {
  soak.frames = framesPerHour;
  soak.rareRounds = 2;
  for (int i = 1; i < argc; ++i) {
    const char* option = argv[i];
    if (std::strcmp(option, "--verbose") == 0) {
      soak.verbose = true;
      continue;
    }
    if (i + 1 >= argc) usage("an option lacks its value");
    const char* value = argv[++i];
    int32_t number = 0;
    if (std::strcmp(option, "--frames") == 0 && parseCount(value, number) && number > 0) {
      soak.frames = number;
    } else if (std::strcmp(option, "--hours") == 0 && parseCount(value, number) && number > 0 &&
               number <= INT32_MAX / framesPerHour) {
      soak.frames = number * framesPerHour;
    } else if (std::strcmp(option, "--rare") == 0 && parseCount(value, number)) {
      soak.rareRounds = number;
    } else if (std::strcmp(option, "--keys") == 0 && soak.keyCount == 0) {
      if (!parseKeys(value)) usage("--keys wants FRAME:KEY pairs of known keys");
    } else {
      usage("bad option or value");
    }
  }
}

// Writes every page of a static area once, so that the resident set does not grow
// later as the soak's own records fill it.
void touchPages(void* area, size_t size) {
  volatile auto* bytes = static_cast<volatile uint8_t*>(area);
  for (size_t i = 0; i < size; i += 4096) bytes[i] = bytes[i];
}

}  // namespace

// Starts the show as SDL's start-up code would and runs a first cycle with both rare
// scenes, the rare scenes again, then the endless cycle until the frame budget is
// used up and Escape ends it; the verdict runs at exit.
int main(int argc, char** argv) {
  touchPages(&ledger, sizeof ledger);
  touchPages(&soak, sizeof soak);
  touchPages(outputBuffer, sizeof outputBuffer);
  std::setvbuf(stdout, outputBuffer, _IOLBF, sizeof outputBuffer);
  parseArguments(argc, argv);
  SDL_Init(SDL_INIT_NOPARACHUTE);
  std::atexit(SDL_Quit);
  std::atexit(report);
  HEADLESSSetShowHook(onShow, nullptr);
  queueKeys();
  DemoInit();
  soak.startUp = soak.previous = measure(true);
  soak.lastFrame = FPSFrameCount();
  if (soak.keyCount > 0) {
    soak.inCycle = true;
    DemoRun(DemoScene::Words);
  }
  SceneWords();
  SceneObjects();
  SceneScrollers();
  for (int32_t k = 0; k <= soak.rareRounds; ++k) {
    SceneStars();
    SceneCurves();
  }
  soak.inCycle = true;
  soak.warmRuns = soak.runCount;
  DemoRun(DemoScene::Words);
}
