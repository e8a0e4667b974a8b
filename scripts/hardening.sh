#!/usr/bin/env bash
# Reliability checks, run after the plain build and tests: every test and whole
# captures under the address and undefined-behaviour checkers, the audio output under
# the thread checker with SDL's own audio thread, the shape text fuzzer, a key storm,
# a soak, captures that must hash the same from every compiler and optimisation
# level, more keys at one frame than a poll takes, full screen on bare X servers of
# three sizes, and captures against full disks, a stalled, stopped or broken encoder,
# FIFOs and devices as outputs, signals ignored at start and closed standard
# descriptors. One PASS or FAIL line per stage; the exit status is non-zero on any FAIL.
# Each stage's body is hardening/stages/STAGE.sh, sourced here.
#
#   HARDENING_DIR=DIR        builds, logs and outputs (default: build-hardening)
#   HARDENING_STAGES="..."   run only these stages (default: all, in this order):
#                            asan-tests asan-captures interrupt tsan-audio fuzz storm soak
#                            determinism oom display signals keyqueue fullscreen
#                            diskfull encoder nodes inherited
#   HARDENING_FUZZ_SECONDS=N fuzzing time (default 60)
#   HARDENING_SOAK_HOURS=N   hours of show time soaked (default 1)
#   HARDENING_FULL=1         determinism over g++ and clang++ at -O0 and -O2, not two of them
set -uo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
source scripts/usage.sh
script_no_options "$@"
source scripts/deps.sh
need_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" clang
clang_major=$(clang++ --version | sed -n 's/.*clang version \([0-9]*\).*/\1/p' | head -n 1)
need_packages "libclang-rt-${clang_major}-dev"
command -v python3 >/dev/null || need_packages python3
need_packages xvfb xdotool

out=${HARDENING_DIR:-build-hardening}
mkdir -p "$out/logs"
out=$(cd "$out" && pwd)
jobs=$(nproc)
all_stages="asan-tests asan-captures interrupt tsan-audio fuzz storm soak determinism oom display signals keyqueue fullscreen diskfull encoder nodes inherited"
stages=${HARDENING_STAGES:-$all_stages}
fuzz_seconds=${HARDENING_FUZZ_SECONDS:-60}
soak_hours=${HARDENING_SOAK_HOURS:-1}

# The checkers stop at the first finding. Leak detection stays on everywhere: the
# show frees nothing at exit, but all it keeps is reachable from its globals, which
# the leak checker does not report. The image tests ask for a buffer too large to
# exist, so the allocator must return null as the C library's does.
export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:allocator_may_return_null=1:detect_stack_use_after_return=1:strict_init_order=1"
export LSAN_OPTIONS="suppressions=$root/hardening/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy

failed=()

# configure DIR CXX CMAKE-ARGUMENTS...: a build directory of its own per variant.
configure() {
  local dir=$1 cxx=$2
  shift 2
  CXX=$cxx cmake -S . -B "$dir" "$@" >/dev/null
}

# build DIR TARGET...: the icons are rendered while building, by a tool that does not
# free its objects before it exits; the leak checker is for the show, not for that.
build() {
  local dir=$1
  shift
  ASAN_OPTIONS="$ASAN_OPTIONS:detect_leaks=0" cmake --build "$dir" -j"$jobs" ${1:+--target "$@"} >/dev/null
}

# Each build is brought up to date once per run, by the first stage that needs it.
declare -A built=()

# The checkers' build, with the tests: -O1 keeps it quick enough for whole captures.
build_asan() {
  [ -n "${built[asan]:-}" ] && return 0
  configure "$out/asan" g++ -DVELK_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g" && build "$out/asan" && built[asan]=1
}

# optimised NAME CXX LEVEL: the capture, the soak, the memory-failure driver and the
# two show programs built at one optimisation level.
optimised() {
  [ -n "${built[$1]:-}" ] && return 0
  configure "$out/$1" "$2" -DVELK_BUILD_TESTS=OFF -DCMAKE_BUILD_TYPE=Release \
    "-DCMAKE_CXX_FLAGS_RELEASE=$3" &&
    build "$out/$1" velk7130-capture velk7130-soak velk7130-oom velk7130 velk7130w && built[$1]=1
}

# run_stage NAME FUNCTION: runs it with its output in the stage's log; the function
# leaves its figures in $figures.
run_stage() {
  local name=$1 function=$2 log="$out/logs/$1.log" start=$SECONDS
  figures=""
  if "$function" >"$log" 2>&1; then
    echo "PASS: $name ($((SECONDS - start)) s) $figures"
  else
    echo "FAIL: $name ($((SECONDS - start)) s) $figures; the end of $log:"
    tail -n 30 "$log" | sed 's/^/    /'
    failed+=("$name")
  fi
}

# Each stage STAGE is the function stage_STAGE (dashes as underscores) of its file.
source hardening/xvfb.sh
for stage in $all_stages; do source "hardening/stages/$stage.sh"; done

for stage in $stages; do
  case " $all_stages " in
    *" $stage "*) run_stage "$stage" "stage_${stage//-/_}" ;;
    *) echo "FAIL: unknown stage $stage"; failed+=("$stage") ;;
  esac
done

total=$(wc -w <<<"$stages")
echo "hardening: $((total - ${#failed[@]})) passed, ${#failed[@]} failed"
[ ${#failed[@]} -eq 0 ] || { echo "failed stages: ${failed[*]}"; exit 1; }
