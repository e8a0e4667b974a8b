#!/usr/bin/env bash
# Builds the benchmarks in Release and prints one table: for every figure the
# minimum and the median time over many short repetitions in random order, the
# spread of the repetitions ((median - min) / median: how far a typical one sits
# above the best) and the minimum's ratio to the floor's minimum (a memcpy of one
# 256 x 256 frame, five times as many repetitions interleaved with every other
# figure's in the same run), on the least busy core of those it may run on
# (`taskset -c 2-4 scripts/bench.sh` keeps it to cores 2 to 4). A scene or frame
# figure measures the same 64 frames from a show started afresh in every
# repetition; the benchmark keeps the memory it frees, so that no figure times
# the kernel's page faults (DemoInit's label gives its faults per start-up).
#
#   scripts/bench.sh [--runs N] [--repetitions N] [--min-time S]
#   scripts/bench.sh --callgrind [--frames N]
#   scripts/bench.sh --live [--seconds S]
#
# It warns when the floor's own spread exceeds 20 % (the machine was busy: run it
# again) and when a figure took page faults, and fails when a copy between two
# images made after the heap was shifted costs more than twice the floor (image
# buffers off their pages).
# --runs N runs the whole table N times in a row and ends with each ratio's
# largest disagreement between the runs ((max - min) / min) and a line that says
# whether they all agree within 10 % (and in how many runs the floor warned).
# --callgrind prints instead the instructions per frame of every scene (and of the
# objects scene with glow and blur on), counted by callgrind in the capture tool
# built for plain x86-64: a long capture less a short one, so that start-up and
# the closing fade-out drop out, divided by the frames between them.
# --live runs velk7130w under Xvfb (SDL's dummy sound) for S seconds (default 30)
# after 5 seconds of warming up, and prints the CPU time per frame of its main
# thread and of a GL rasterizer's threads (none unless the user asks SDL for GL)
# from /proc/PID/task/*/stat, its resident set at the end, and the main thread's
# time in SDL's blit, present and event calls (bench/sdltime.cpp).
# BUILD_DIR chooses the build directory (default build-bench).
set -euo pipefail
cd "$(dirname "$0")/.."

mode=time
runs=1
repetitions=100
min_time=0.005
frames=600
short=100
seconds=30
while [ $# -gt 0 ]; do
  case "$1" in
    --callgrind) mode=callgrind ;;
    --live) mode=live ;;
    --seconds) seconds="$2"; shift ;;
    --runs) runs="$2"; shift ;;
    --repetitions) repetitions="$2"; shift ;;
    --min-time) min_time="$2"; shift ;;
    --frames) frames="$2"; shift ;;
    -h|--help) awk 'NR == 1 { next } !/^#/ { exit } { sub(/^# ?/, ""); print }' "$0"; exit 0 ;;
    *) echo "bench.sh: unknown argument '$1' (see --help)" >&2; exit 2 ;;
  esac
  shift
done
case "$runs" in ''|*[!0-9]*|0) echo "bench.sh: --runs must be a whole number of at least 1" >&2; exit 2 ;; esac
if [ "$frames" -le "$short" ] || [ "$frames" -gt 1000 ]; then
  echo "bench.sh: --frames must lie above $short and at most 1000 (the shortest scene)" >&2
  exit 2
fi

# Taken before deps.sh, which sets BUILD_DIR to the test build's tree.
build=${BUILD_DIR:-build-bench}
source scripts/deps.sh
if [ "$mode" = time ]; then
  need_packages "${BUILD_PACKAGES[@]}" libbenchmark-dev
elif [ "$mode" = live ]; then
  need_packages "${BUILD_PACKAGES[@]}" libbenchmark-dev xvfb
else
  need_packages "${BUILD_PACKAGES[@]}" valgrind
fi

# Plain x86-64 code: no flags for the build machine's own processor.
# A tree of its own leaves the tests out; a BUILD_DIR that exists keeps its choice.
options=()
[ -e "$build/CMakeCache.txt" ] || options+=(-DVELK_BUILD_TESTS=OFF)
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release "${options[@]}" \
  -DVELK_BUILD_BENCH="$([ "$mode" = callgrind ] && echo OFF || echo ON)" >/dev/null
targets=(velk7130-capture)
[ "$mode" = time ] && targets+=(velk_bench velk7130)
[ "$mode" = live ] && targets+=(velk7130w velk_sdltime)
cmake --build "$build" -j"$(($(nproc) < 4 ? $(nproc) : 4))" --target "${targets[@]}" >/dev/null

# The least busy core over one second, when taskset is there.
# idle_times: "cpuN idle" for every core this process may run on.
idle_times() {
  awk '/^cpu[0-9]/ { print $1, $5 + $6 }' /proc/stat
}
pin=()
if [ "$mode" = time ] && command -v taskset >/dev/null; then
  before=$(idle_times)
  sleep 1
  core=$(join <(echo "$before") <(idle_times) | awk -v allowed="$(taskset -cp $$ | sed 's/.*: //')" '
    BEGIN {
      n = split(allowed, ranges, ",")
      for (i = 1; i <= n; ++i) {
        if (split(ranges[i], ends, "-") == 1) ends[2] = ends[1]
        for (c = ends[1]; c <= ends[2]; ++c) ok[c] = 1
      }
    }
    { c = substr($1, 4); if ((c in ok) && ($3 - $2 > best || best == "")) { best = $3 - $2; core = c } }
    END { print core }')
  if [ -n "$core" ]; then pin=(taskset -c "$core"); fi
  echo "bench.sh: running on core ${core:-any}" >&2
fi

if [ "$mode" = live ]; then
  display=""
  for n in $(seq 90 120); do
    if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then display=$n; break; fi
  done
  [ -n "$display" ] || { echo "bench.sh: no free X display number" >&2; exit 1; }
  log=$(mktemp)
  xvfb=""
  show=""
  # Every step of the clean-up runs whatever the one before it returned.
  trap 'if [ -n "$show" ]; then kill "$show" 2>/dev/null || true; fi
        if [ -n "$xvfb" ]; then kill "$xvfb" 2>/dev/null || true; fi
        rm -f "$log"' EXIT
  Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done
  DISPLAY=":$display" SDL_AUDIODRIVER=dummy LD_PRELOAD="$PWD/$build/bench/libvelk_sdltime.so" \
    "$build/velk7130w" 2>"$log" &
  show=$!
  sleep 5
  # thread_times: "TID NAME TICKS" for every thread of the show (user + system
  # time, the 14th and 15th fields of its stat, counted after the name).
  thread_times() {
    local task
    for task in /proc/"$show"/task/*; do
      printf '%s %s %s\n' "${task##*/}" "$(tr ' ' _ <"$task/comm")" \
        "$(sed 's/.*) //' "$task/stat" | awk '{ print $12 + $13 }')"
    done | sort
  }
  kill -0 "$show" 2>/dev/null || { cat "$log" >&2; echo "bench.sh: the show did not start" >&2; exit 1; }
  first=$(thread_times)
  sleep "$seconds"
  last=$(thread_times)
  resident=$(awk '/^VmRSS:/ { print $2 }' /proc/"$show"/status)
  kill -TERM "$show"
  status=0
  wait "$show" || status=$?
  pid=$show
  show=""
  join <(echo "$first") <(echo "$last") | awk -v pid="$pid" -v seconds="$seconds" -v tick="$(getconf CLK_TCK)" '
    { ms = ($5 - $3) * 1000 / tick / (25 * seconds) }
    $1 == pid { mainMs = ms; next }
    $2 ~ /^llvmpipe/ { raster += ms; next }
    { other += ms }
    END {
      printf "live velk7130w, %d s at 25 frames per second, CPU time per frame:\n", seconds
      printf "  main thread           %7.3f ms\n", mainMs
      printf "  rasterizer threads    %7.3f ms\n", raster
      printf "  every other thread    %7.3f ms\n", other
    }'
  echo "  resident set          ${resident} kB"
  grep '^sdltime:' "$log" || true
  [ "$status" = 0 ] || { echo "bench.sh: the show ended with status $status" >&2; exit 1; }
  exit 0
fi

if [ "$mode" = callgrind ]; then
  # instructions FRAMES ARGS...: the instructions callgrind counts in one capture.
  instructions() {
    local count=$1
    shift
    valgrind --tool=callgrind --callgrind-out-file=/dev/null \
      "$build/velk7130-capture" --frames "$count" --quiet "$@" 2>&1 >/dev/null |
      sed -n 's/.*Collected : *\([0-9]*\).*/\1/p'
  }
  printf '%-28s %16s\n' "capture of" "instructions/frame"
  for run in "objects" "objects --keys 1:g,2:b" "words" "scrollers" "stars" "curves"; do
    read -r -a args <<<"--scene $run"
    long=$(instructions "$frames" "${args[@]}")
    base=$(instructions "$short" "${args[@]}")
    printf '%-28s %16d\n' "--scene $run" $(((long - base) / (frames - short)))
  done
  exit 0
fi

bench="$build/bench/velk_bench"
results=$(mktemp)
stripped=$(mktemp)
ratios=$(mktemp)
trap 'rm -f "$results" "$stripped" "$ratios"' EXIT
strip -o "$stripped" "$build/velk7130"
size=$(stat -c %s "$stripped")
echo "velk7130 stripped: $size bytes"
failed=0
for run in $(seq "$runs"); do
  [ "$runs" -gt 1 ] && echo "run $run of $runs"
  "${pin[@]}" "$bench" --benchmark_repetitions="$repetitions" \
    --benchmark_enable_random_interleaving=true --benchmark_min_time="$min_time" \
    --benchmark_min_warmup_time=0.02 --benchmark_format=csv >"$results" 2>/dev/null
  # Every repetition's time in nanoseconds, in the order the suite lists its
  # figures; CSV columns are name, iterations, real time, cpu time, unit. Each
  # figure's ratio goes to the ratios file as "run name ratio".
  "$bench" --benchmark_list_tests | awk -F, -v results="$results" -v run="$run" -v ratios="$ratios" '
    function sortTimes(name, count,    i, j, t) {
      for (i = 2; i <= count; ++i) {
        t = runs[name, i]
        for (j = i - 1; j >= 1 && runs[name, j] > t; --j) runs[name, j + 1] = runs[name, j]
        runs[name, j + 1] = t
      }
    }
    function median(name, count) {
      return count % 2 ? runs[name, (count + 1) / 2] : (runs[name, count / 2] + runs[name, count / 2 + 1]) / 2
    }
    BEGIN {
      while ((getline line < results) > 0) {
        split(line, field, ",")
        name = field[1]
        gsub(/"/, "", name)
        if (name !~ /^BM_/ || name ~ /_(mean|median|stddev|cv)$/) continue
        scale = field[5] == "us" ? 1000 : field[5] == "ms" ? 1000000 : 1
        runs[name, ++seen[name]] = field[3] * scale
        label = field[8]
        gsub(/"/, "", label)
        if (label ~ /^[0-9]+ page faults$/ && label + 0 > faults[name]) faults[name] = label + 0
      }
    }
    !($1 in listed) { listed[$1]; order[++count] = $1 }
    END {
      for (i = 1; i <= count; ++i) {
        name = order[i]
        if (!(name in seen)) { printf "bench.sh: no result for %s\n", name > "/dev/stderr"; failed = 1; continue }
        sortTimes(name, seen[name])
        low[name] = runs[name, 1]
        mid[name] = median(name, seen[name])
        spread[name] = (mid[name] - low[name]) / mid[name]
      }
      floor = low["BM_Floor"]
      printf "%-26s %12s %12s %8s %9s\n", "figure", "min ns", "median ns", "spread", "x floor"
      for (i = 1; i <= count; ++i) {
        name = order[i]
        if (!(name in mid)) continue
        shown = name
        sub(/^BM_/, "", shown)
        sub(/\/iterations:[0-9]+(\/manual_time)?$/, "", shown)
        printf "%-26s %12.0f %12.0f %7.0f%% %9.2f\n", shown, low[name], mid[name], 100 * spread[name], low[name] / floor
        printf "%d %s %.6f\n", run, shown, low[name] / floor >> ratios
      }
      if (spread["BM_Floor"] > 0.2) {
        printf "bench.sh: WARNING: the floor spread %.0f %% over its runs; the machine was busy, the ratios are unsure\n", 100 * spread["BM_Floor"] > "/dev/stderr"
        printf "%d !busy 0\n", run >> ratios
      }
      for (name in faults) {
        if (faults[name] == 0) continue
        shown = name
        sub(/^BM_/, "", shown)
        printf "bench.sh: WARNING: %s took up to %d page faults each time: its figure includes kernel work\n", shown, faults[name] > "/dev/stderr"
      }
      for (i = 1; i <= count; ++i) {
        name = order[i]
        if (name ~ /^BM_IMGCopyAfterHeap/ && low[name] > 2 * floor) {
          printf "bench.sh: FAIL: %s takes %.1f x the floor: image buffers are not a whole number of pages apart\n", name, low[name] / floor > "/dev/stderr"
          failed = 1
        }
      }
      exit failed
    }' || failed=1
done
if [ "$runs" -gt 1 ]; then
  # Each figure's ratios over the runs and their largest disagreement.
  awk -v runs="$runs" '
    $2 == "!busy" { ++busy; next }
    { if (!($2 in first)) { first[$2] = $3; order[++count] = $2 } ratio[$2, $1] = $3 }
    END {
      printf "%-26s", "x floor in run"
      for (r = 1; r <= runs; ++r) printf " %8d", r
      printf " %9s\n", "disagree"
      for (i = 1; i <= count; ++i) {
        name = order[i]
        lo = hi = first[name]
        printf "%-26s", name
        for (r = 1; r <= runs; ++r) {
          v = ratio[name, r]
          printf " %8.2f", v
          if (v < lo) lo = v
          if (v > hi) hi = v
        }
        d = (hi - lo) / lo
        printf " %8.1f%%\n", 100 * d
        if (d > worst || worstName == "") { worst = d; worstName = name }
        if (d > 0.1) ++over
      }
      busyNote = busy ? sprintf("; the floor warned of a busy machine in %d of the %d runs", busy, runs) : ""
      if (over == 0)
        printf "bench.sh: the %d runs agree within 10 %% on every ratio (largest disagreement %.1f %%, %s)%s\n", runs, 100 * worst, worstName, busyNote
      else
        printf "bench.sh: the %d runs do not agree within 10 %%: %d ratios differ by more (largest %.1f %%, %s)%s\n", runs, over, 100 * worst, worstName, busyNote
    }' "$ratios"
fi
exit "$failed"
