#!/usr/bin/env bash
# Builds the benchmarks in Release and prints one table: the median time of every
# figure over repeated runs in random order, and its ratio to the floor (a memcpy
# of one 256 x 256 frame) measured in the same run, on one core.
#
#   scripts/bench.sh [--repetitions N] [--min-time S]
#   scripts/bench.sh --callgrind [--frames N]
#
# --callgrind prints instead the instructions per frame of every scene (and of the
# objects scene with glow and blur on), counted by callgrind in the capture tool
# built for plain x86-64: a long capture less a short one, so that start-up and
# the closing fade-out drop out, divided by the frames between them.
# BUILD_DIR chooses the build directory (default build-bench).
set -euo pipefail
cd "$(dirname "$0")/.."

mode=time
repetitions=9
min_time=0.2
frames=600
short=100
while [ $# -gt 0 ]; do
  case "$1" in
    --callgrind) mode=callgrind ;;
    --repetitions) repetitions="$2"; shift ;;
    --min-time) min_time="$2"; shift ;;
    --frames) frames="$2"; shift ;;
    -h|--help) sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "bench.sh: unknown argument '$1' (see --help)" >&2; exit 2 ;;
  esac
  shift
done
if [ "$frames" -le "$short" ] || [ "$frames" -gt 1000 ]; then
  echo "bench.sh: --frames must lie above $short and at most 1000 (the shortest scene)" >&2
  exit 2
fi

source scripts/deps.sh
if [ "$mode" = time ]; then
  need_packages "${BUILD_PACKAGES[@]}" libbenchmark-dev
else
  need_packages "${BUILD_PACKAGES[@]}" valgrind
fi

build=${BUILD_DIR:-build-bench}
# Plain x86-64 code: no flags for the build machine's own processor.
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DVELK_BUILD_TESTS=OFF \
  -DVELK_BUILD_BENCH="$([ "$mode" = time ] && echo ON || echo OFF)" >/dev/null
targets=(velk7130-capture)
[ "$mode" = time ] && targets+=(velk_bench)
cmake --build "$build" -j"$(nproc)" --target "${targets[@]}" >/dev/null

# One core, the last, when taskset is there.
pin=()
if command -v taskset >/dev/null; then pin=(taskset -c "$(($(nproc) - 1))"); fi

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
trap 'rm -f "$results"' EXIT
"${pin[@]}" "$bench" --benchmark_repetitions="$repetitions" \
  --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true \
  --benchmark_min_time="$min_time" --benchmark_format=csv >"$results" 2>/dev/null
# The medians in the order the suite lists its figures; CSV columns are name,
# iterations, real time, cpu time, unit.
"$bench" --benchmark_list_tests | awk -F, -v results="$results" '
  BEGIN {
    while ((getline line < results) > 0) {
      split(line, field, ",")
      name = field[1]
      gsub(/"/, "", name)
      if (name !~ /_median$/) continue
      sub(/_median$/, "", name)
      scale = field[5] == "us" ? 1000 : field[5] == "ms" ? 1000000 : 1
      time[name] = field[3] * scale
    }
  }
  { order[++count] = $1 }
  END {
    floor = time["BM_Floor"]
    printf "%-26s %12s %9s\n", "figure", "median ns", "x floor"
    for (i = 1; i <= count; ++i) {
      name = order[i]
      shown = name
      sub(/^BM_/, "", shown)
      printf "%-26s %12.0f %9.2f\n", shown, time[name], time[name] / floor
    }
  }'
