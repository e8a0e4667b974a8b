// velk7130-oom: the show when memory runs out. Start-up and the first frames of a
// scene run on the headless back end, ended by a scripted Escape, while the
// allocation-failure injector fails one chosen allocation (or every one from it
// on). --sweep runs the show once to count its allocations, then once for each of
// them in a child process, and checks that every run ended soundly: status 0 with
// nothing printed, or status 1 with one line naming the cause; never a signal, a
// hang, or a checker's report.

#include <ftw.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <string>

#include <SDL.h>

#include "failalloc.h"
#include "headless/headless.h"
#include "show/controls.h"
#include "show/cycle.h"
#include "show/demo.h"

namespace {

constexpr uint32_t framePeriod = 40;  // milliseconds at the show's starting rate
constexpr unsigned runSeconds = 60;   // a run still going by then hangs

struct Options {
  size_t scene = 0;  // in SceneNames, the order of DemoScene
  long frames = 12;
  bool sweep = false;
  uint64_t at = 0;
  bool onward = false;
  uint64_t first = 1;           // the sweep's range of allocations, 0 = to the last
  uint64_t last = 0;
  bool sceneOnly = false;       // sweep only what comes after start-up
  const char* dir = nullptr;    // with a program: where its run writes its files
  char** program = nullptr;     // a whole program run under the injector, with arguments
};

[[noreturn]] void usage(const char* problem) {
  if (problem != nullptr) std::fprintf(stderr, "velk7130-oom: %s\n", problem);
  std::fputs(
      "usage: velk7130-oom [--scene NAME] [--frames N] [--onward] (--sweep | --at N)\n"
      "  --scene NAME  the scene, named as --scene of velk7130-capture (default the first)\n"
      "  --frames N    frames of the scene before the scripted Escape (default 12)\n"
      "  --at N        one run in which allocation N fails (counted from 1)\n"
      "  --onward      allocation N and every later one fail\n"
      "  --sweep       one run for each allocation the show makes, each checked\n"
      "  --first N, --last N  sweep only allocations N to N (default all)\n"
      "  --scene-only  sweep only the allocations after start-up\n"
      "  --dir DIR -- PROGRAM ARGUMENTS...  sweep a whole program built with the injector\n"
      "                (velk7130-capture-oom) instead, all but its start-up; its files go\n"
      "                into DIR, which must be empty after every run that failed\n",
      problem != nullptr ? stderr : stdout);
  std::exit(problem != nullptr ? 2 : 0);
}

long number(const char* text, const char* option) {
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || value < 0 || text[0] < '0' || text[0] > '9') {
    std::fprintf(stderr, "velk7130-oom: %s wants a whole number, not '%s'\n", option, text);
    std::exit(2);
  }
  return value;
}

Options parse(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--help") usage(nullptr);
    else if (arg == "--" && hasValue) { options.program = argv + i + 1; break; }
    else if (arg == "--dir" && hasValue) options.dir = argv[++i];
    else if (arg == "--sweep") options.sweep = true;
    else if (arg == "--onward") options.onward = true;
    else if (arg == "--scene-only") options.sceneOnly = true;
    else if (arg == "--at" && hasValue) options.at = static_cast<uint64_t>(number(argv[++i], "--at"));
    else if (arg == "--first" && hasValue) options.first = static_cast<uint64_t>(number(argv[++i], "--first"));
    else if (arg == "--last" && hasValue) options.last = static_cast<uint64_t>(number(argv[++i], "--last"));
    else if (arg == "--frames" && hasValue) options.frames = number(argv[++i], "--frames");
    else if (arg == "--scene" && hasValue) {
      const std::string name = argv[++i];
      options.scene = std::size(SceneNames);
      for (size_t scene = 0; scene < std::size(SceneNames); ++scene)
        if (name == SceneNames[scene]) options.scene = scene;
      if (options.scene == std::size(SceneNames)) usage("unknown scene");
    } else {
      usage("unknown option or missing value");
    }
  }
  if (options.sweep == (options.at != 0)) usage("give either --sweep or --at N");
  if ((options.program != nullptr) != (options.dir != nullptr)) usage("--dir goes with -- PROGRAM");
  if (options.program != nullptr && !options.sweep) usage("a program is only swept");
  if (options.frames < 1 || options.frames > 100000) usage("--frames wants 1 to 100000");
  return options;
}

int countPipe = -1;  // where a counting run reports its allocations

// Writes the allocations made so far to the counting pipe.
void reportCount() {
  if (countPipe < 0) return;
  const unsigned long long count = failalloc::Count();
  (void)!write(countPipe, &count, sizeof count);
}

// The program's start as the show programs make it, with the Escape scripted after
// the scene's first frames.
void prepareShow(const Options& options) {
  HEADLESSReset();
  SDL_Init(SDL_INIT_NOPARACHUTE);
  std::atexit(SDL_Quit);
  std::atexit(reportCount);
  HEADLESSQueueKey(static_cast<uint32_t>(options.frames * framePeriod), SDLK_ESCAPE);
}

// Start-up and the show with allocation `at` failing.
[[noreturn]] void runShow(const Options& options, uint64_t at) {
  prepareShow(options);
  failalloc::Arm(at, options.onward);
  DemoInit();
  reportCount();  // start-up's share, then at exit the whole run's
  DemoRun(static_cast<DemoScene>(options.scene));
}

// The scene alone, in a process whose start-up is done, with allocation `at`
// after start-up failing.
[[noreturn]] void runScene(const Options& options, uint64_t at) {
  failalloc::Arm(at, options.onward);
  reportCount();  // nothing more in start-up
  DemoRun(static_cast<DemoScene>(options.scene));
}

// The whole program, armed through its environment; at 0 it counts.
[[noreturn]] void runProgram(const Options& options, uint64_t at) {
  setenv("VELK_FAIL_AT", std::to_string(at).c_str(), 1);
  setenv("VELK_FAIL_ONWARD", options.onward ? "1" : "0", 1);
  if (at == 0) setenv("VELK_FAIL_COUNT", (std::string(options.dir) + ".count").c_str(), 1);
  execv(options.program[0], options.program);
  std::perror("velk7130-oom: exec");
  _exit(127);
}

struct Outcome {
  int status = -1;  // exit status, or -1 when a signal ended the run
  int signal = 0;
  std::string output;  // standard output and error together
};

// Runs the show in a child process and collects how it ended.
Outcome runChild(const Options& options, uint64_t at, int countFd, bool started) {
  int output[2];
  if (pipe(output) != 0) { std::perror("velk7130-oom: pipe"); std::exit(1); }
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) { std::perror("velk7130-oom: fork"); std::exit(1); }
  if (child == 0) {
    close(output[0]);
    dup2(output[1], STDOUT_FILENO);
    dup2(output[1], STDERR_FILENO);
    close(output[1]);
    countPipe = countFd;
    alarm(runSeconds);
    if (options.program != nullptr) runProgram(options, at);
    if (started) runScene(options, at);
    runShow(options, at);
  }
  close(output[1]);
  Outcome outcome;
  char buffer[4096];
  ssize_t got;
  while ((got = read(output[0], buffer, sizeof buffer)) != 0) {
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) break;
    outcome.output.append(buffer, static_cast<size_t>(got));
  }
  close(output[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {}
  if (WIFEXITED(status)) outcome.status = WEXITSTATUS(status);
  else if (WIFSIGNALED(status)) outcome.signal = WTERMSIG(status);
  return outcome;
}

// A sound end: status 0 and silence, or status 1 and one line naming the cause.
bool sound(const Outcome& outcome, const std::string& prefix) {
  if (outcome.status == 0) return outcome.output.empty();
  if (outcome.status != 1) return false;
  const std::string& line = outcome.output;
  return line.rfind(prefix, 0) == 0 && line.find('\n') == line.size() - 1;
}

// Removes every file under the directory, keeping the directory; returns how many.
int clearDirectory(const char* dir) {
  static int removed;
  removed = 0;
  nftw(dir, [](const char* path, const struct stat*, int, struct FTW* where) {
    if (where->level > 0 && remove(path) == 0) ++removed;
    return 0;
  }, 16, FTW_DEPTH | FTW_PHYS);
  return removed;
}

std::string describe(const Outcome& outcome) {
  std::string text = outcome.status >= 0 ? "status " + std::to_string(outcome.status)
                                         : std::string("signal ") + strsignal(outcome.signal);
  if (!outcome.output.empty()) text += ": " + outcome.output.substr(0, 600);
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

int sweep(const Options& options) {
  int counter[2];
  if (pipe(counter) != 0) { std::perror("velk7130-oom: pipe"); return 1; }
  // A scene-only sweep does start-up once, here, and each run starts from it.
  uint64_t base = 0;
  if (options.sceneOnly) {
    prepareShow(options);
    failalloc::Arm(0, false);
    DemoInit();
    base = failalloc::Count();
  }
  const Outcome plain = runChild(options, 0, counter[1], options.sceneOnly);
  close(counter[1]);
  unsigned long long startUp = 0, total = 0, startBegin = 0;
  bool counted = read(counter[0], &startUp, sizeof startUp) == sizeof startUp &&
                 read(counter[0], &total, sizeof total) == sizeof total;
  startUp += base;
  total += base;
  close(counter[0]);
  std::string name = SceneNames[options.scene], prefix = "velk7130: ";
  if (options.program != nullptr) {
    // The program's own start-up bounds, as the injector wrote them at its exit.
    const std::string path = std::string(options.dir) + ".count";
    FILE* file = std::fopen(path.c_str(), "r");
    counted = file != nullptr && std::fscanf(file, "%llu %llu %llu", &total, &startBegin, &startUp) == 3;
    if (file != nullptr) std::fclose(file);
    std::remove(path.c_str());
    clearDirectory(options.dir);
    name = std::strrchr(options.program[0], '/') != nullptr ? std::strrchr(options.program[0], '/') + 1
                                                            : options.program[0];
    prefix = name.substr(0, name.rfind("-oom")) + ": ";
  }
  const char* mode = options.onward ? "every allocation from the n-th on" : "the n-th allocation";
  if (plain.status != 0 || !counted) {
    std::printf("oom: %s: the run without failures did not end cleanly: %s\n", name.c_str(),
                describe(plain).c_str());
    return 1;
  }
  std::map<std::string, unsigned long long> causes;
  unsigned long long faults = 0, survived = 0, runs = 0;
  const uint64_t last = options.last != 0 && options.last < total ? options.last : total;
  uint64_t first = options.first < 1 ? 1 : options.first;
  if (options.sceneOnly && first <= startUp) first = startUp + 1;
  for (uint64_t n = first; n <= last; ++n) {
    if (options.program != nullptr && n > startBegin && n <= startUp) continue;  // velk7130-oom's share
    Outcome outcome = runChild(options, options.sceneOnly ? n - base : n, -1, options.sceneOnly);
    ++runs;
    bool ok = sound(outcome, prefix);
    if (options.program != nullptr) {
      const int left = clearDirectory(options.dir);
      if (outcome.status != 0 && left > 0) {
        ok = false;
        outcome.output += "(left " + std::to_string(left) + " files)";
      }
    }
    if (!ok) {
      if (++faults <= 20)
        std::printf("oom: FAULT %s, %s, n = %llu: %s\n", name.c_str(), mode,
                    static_cast<unsigned long long>(n), describe(outcome).c_str());
    } else if (outcome.status == 0) {
      ++survived;
    } else {
      std::string line = outcome.output;
      line.pop_back();
      ++causes[line];
    }
  }
  if (options.program != nullptr) {
    std::printf("oom: %s, %s failing, allocations %llu to %llu of %llu but start-up's (%llu to %llu): %llu runs, %llu status 0",
                name.c_str(), mode, static_cast<unsigned long long>(first), static_cast<unsigned long long>(last),
                total, startBegin + 1, startUp, runs, survived);
  } else {
    std::printf("oom: scene %s, %s failing, allocations %llu to %llu of %llu (%llu in start-up, to frame %ld): %llu runs, %llu status 0",
                name.c_str(), mode, static_cast<unsigned long long>(first),
                static_cast<unsigned long long>(last), total, startUp, options.frames, runs, survived);
  }
  for (const auto& [line, runs] : causes) std::printf(", %llu '%s'", runs, line.c_str());
  std::printf(", %llu faults\n", faults);
  return faults == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = parse(argc, argv);
  if (!options.sweep) runShow(options, options.at);
  return sweep(options);
}
