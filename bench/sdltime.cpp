// A preloaded library for the live figure of scripts/bench.sh: it wraps the SDL
// calls the show makes per frame, sums the calling thread's CPU time spent in
// each, and prints the sums per shown frame when the process exits, with the
// showing thread's whole CPU time per frame beside them. The first frames, which
// bring up the renderer, are left out.

#include <cstdint>
#include <cstdio>

#include <SDL.h>
#include <dlfcn.h>
#include <time.h>

namespace {

enum Call { Blit, Update, Flip, Poll, CallCount };
constexpr const char* callNames[CallCount] = {"SDL_UpperBlit", "SDL_UpdateRect", "SDL_Flip",
                                              "SDL_PollEvent"};

constexpr int64_t warmFrames = 100;

int64_t spent[CallCount];  // nanoseconds of thread CPU time
int64_t shown;             // frames shown since the warm frames
int64_t warm;              // warm frames shown so far
int64_t threadStart;       // the showing thread's CPU time at the end of the warm frames
int64_t threadEnd;

int64_t threadNanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
}

// The library's own function of that name.
template <typename Function>
Function next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// Times one call to the real function.
template <typename Function, typename... Args>
auto timed(Call call, Function function, Args... args) {
  const int64_t start = threadNanoseconds();
  auto result = function(args...);
  spent[call] += threadNanoseconds() - start;
  return result;
}

// Counts a shown frame; the warm frames reset the sums.
void countShown() {
  threadEnd = threadNanoseconds();
  if (warm < warmFrames) {
    if (++warm == warmFrames) {
      for (int64_t& sum : spent) sum = 0;
      threadStart = threadEnd;
    }
    return;
  }
  ++shown;
}

struct Report {
  ~Report() {
    if (shown == 0) return;
    std::fprintf(stderr, "sdltime: %lld frames after %lld warm ones; showing thread CPU per frame %.0f us, in",
                 static_cast<long long>(shown), static_cast<long long>(warmFrames),
                 (threadEnd - threadStart) / 1000.0 / shown);
    for (int i = 0; i < CallCount; ++i)
      if (spent[i] != 0) std::fprintf(stderr, " %s %.0f us", callNames[i], spent[i] / 1000.0 / shown);
    std::fprintf(stderr, "\n");
  }
} report;

}  // namespace

extern "C" {

int SDL_UpperBlit(SDL_Surface* src, SDL_Rect* srcrect, SDL_Surface* dst, SDL_Rect* dstrect) {
  static auto real = next<int (*)(SDL_Surface*, SDL_Rect*, SDL_Surface*, SDL_Rect*)>("SDL_UpperBlit");
  return timed(Blit, real, src, srcrect, dst, dstrect);
}

void SDL_UpdateRect(SDL_Surface* screen, Sint32 x, Sint32 y, Uint32 w, Uint32 h) {
  static auto real = next<void (*)(SDL_Surface*, Sint32, Sint32, Uint32, Uint32)>("SDL_UpdateRect");
  const int64_t start = threadNanoseconds();
  real(screen, x, y, w, h);
  spent[Update] += threadNanoseconds() - start;
  countShown();
}

int SDL_Flip(SDL_Surface* screen) {
  static auto real = next<int (*)(SDL_Surface*)>("SDL_Flip");
  const int result = timed(Flip, real, screen);
  countShown();
  return result;
}

int SDL_PollEvent(SDL_Event* event) {
  static auto real = next<int (*)(SDL_Event*)>("SDL_PollEvent");
  return timed(Poll, real, event);
}

}  // extern "C"
