#!/usr/bin/env bash
# Reliability checks, run after the plain build and tests: every test and whole
# captures under the address and undefined-behaviour checkers, the audio output under
# the thread checker with SDL's own audio thread, the shape text fuzzer, a key storm,
# a soak, and captures that must hash the same from every compiler and optimisation
# level. One PASS or FAIL line per stage; the exit status is non-zero on any FAIL.
#
#   HARDENING_DIR=DIR        builds, logs and outputs (default: build-hardening)
#   HARDENING_STAGES="..."   run only these stages (default: all, in this order):
#                            asan-tests asan-captures interrupt tsan-audio fuzz storm soak
#                            determinism oom display signals
#   HARDENING_FUZZ_SECONDS=N fuzzing time (default 60)
#   HARDENING_SOAK_HOURS=N   hours of show time soaked (default 1)
#   HARDENING_FULL=1         determinism over g++ and clang++ at -O0 and -O2, not two of them
set -uo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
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
stages=${HARDENING_STAGES:-asan-tests asan-captures interrupt tsan-audio fuzz storm soak determinism oom display signals}
fuzz_seconds=${HARDENING_FUZZ_SECONDS:-60}
soak_hours=${HARDENING_SOAK_HOURS:-1}
storm_frames=50000
storm_events=10000
determinism_frames=4000
determinism_keys="100:g,300:b,500:space,900:m,1500:8,2000:space,2600:6,3000:5,3500:r"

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

stage_asan_tests() {
  build_asan || return 1
  ctest --test-dir "$out/asan" -j"$jobs" --output-on-failure || return 1
  figures="$(ctest --test-dir "$out/asan" -N | sed -n 's/^Total Tests: //p') tests, address + undefined, leaks on"
}

# One full natural cycle (words 1001, objects 1501, scrollers 1000 frames and the
# start of the next) with video and sound, then each rare scene through --scene.
stage_asan_captures() {
  build_asan || return 1
  local capture="$out/asan/velk7130-capture" dir="$out/captures"
  mkdir -p "$dir"
  # The video goes through a pipe: a whole cycle of it would take 2.8 GB of disk.
  rm -f "$dir/cycle.y4m" && mkfifo "$dir/cycle.y4m" || return 1
  cat "$dir/cycle.y4m" >/dev/null &
  local reader=$!
  if ! "$capture" --frames 3600 --video "$dir/cycle.y4m" --wav "$dir/cycle.wav" --stats --quiet; then
    kill "$reader" 2>/dev/null
    return 1
  fi
  wait "$reader"
  "$capture" --scene stars --frames 1100 --stats --quiet || return 1
  "$capture" --scene curves --frames 1100 --stats --quiet || return 1
  rm -f "$dir/cycle.y4m" "$dir/cycle.wav"
  figures="cycle 3600 frames with video and sound, stars and curves 1100 frames each"
}

# Captures under the checkers stopped by SIGINT, SIGTERM or SIGHUP at a random moment:
# each exits 128 + the signal and leaves every file valid up to the frame reached.
stage_interrupt() {
  build_asan || return 1
  local dir="$out/interrupt" signals=(INT TERM HUP) numbers=(2 15 1) reached=()
  RANDOM=7130
  for trial in $(seq 20); do
    local pick=$((RANDOM % 3)) delay
    delay=$(printf '0.%03d' $((100 + RANDOM % 900)))
    rm -rf "$dir" && mkdir -p "$dir" || return 1
    (cd "$dir" && exec "$out/asan/velk7130-capture" --frames 1000000 --quiet --video v.y4m \
      --wav a.wav --png shots --every 25 2>err.txt) &
    local capture=$! status=0
    sleep "$delay"
    kill -"${signals[$pick]}" "$capture"
    wait "$capture" || status=$?
    if [ "$status" -ne $((128 + numbers[pick])) ]; then
      echo "trial $trial: SIG${signals[$pick]} after $delay s gave status $status"
      cat "$dir/err.txt"
      return 1
    fi
    local frames
    frames=$(python3 scripts/capturecheck.py "$dir" "${signals[$pick]}" 25 256 256) || return 1
    reached+=("$frames")
    echo "trial $trial: SIG${signals[$pick]} after $delay s: valid files of $frames frames"
  done
  rm -rf "$dir"
  local sorted
  sorted=$(printf '%s\n' "${reached[@]}" | sort -n)
  figures="20 captures stopped at frames $(head -n 1 <<<"$sorted") to $(tail -n 1 <<<"$sorted"):"
  figures+=" status 128 + the signal, Y4M, WAV and PNGs whole up to the frame reached"
}

stage_tsan_audio() {
  configure "$out/tsan" g++ -DVELK_TSAN=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g" || return 1
  build "$out/tsan" velk7130-audiothread sdlsnd_test music_test platform_test || return 1
  local result
  result=$("$out/tsan/velk7130-audiothread" --seconds 3) || { echo "$result"; return 1; }
  echo "$result"
  for suite in sdlsnd_test music_test platform_test; do "$out/tsan/tests/$suite" || return 1; done
  figures="${result#audio thread: }"
  figures="${figures%: PASS}"
}

stage_fuzz() {
  local dir="$out/fuzz"
  CXX=clang++ cmake -S fuzz -B "$dir" >/dev/null && build "$dir" || return 1
  mkdir -p "$dir/work"
  ASAN_OPTIONS="detect_leaks=1:halt_on_error=1" "$dir/shapetext_fuzz" -dict=fuzz/shapetext.dict \
    -max_total_time="$fuzz_seconds" -print_final_stats=1 -artifact_prefix="$dir/" \
    "$dir/work" fuzz/corpus "$dir/seeds" || return 1
  local runs coverage
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$out/logs/fuzz.log")
  coverage=$(grep -o 'cov: [0-9]* ft: [0-9]* corp: [0-9]*' "$out/logs/fuzz.log" | tail -n 1)
  figures="$runs inputs in $fuzz_seconds s, $coverage inputs"
}

# Reads a key script and adds, to every fifth press, a second command key at the same
# frame, so that the storm also has two keys acting in one frame.
pairs() {
  python3 -c '
import sys
items = sys.stdin.read().strip().split(",")
toggles = ["g", "b", "m", "8", "r", "u", "i"]
out = []
for n, item in enumerate(items[:-1]):
    out.append(item)
    if n % 5 == 0:
        out.append(item.split(":")[0] + ":" + toggles[n // 5 % len(toggles)])
out.append(items[-1])
print(",".join(out))'
}

# both_keys_act CAPTURE: two keys at one frame both act, in that frame: the video is
# the same in either order (the switches commute), differs from either key alone and
# from the second key one frame later; the same toggle twice is no key at all.
both_keys_act() {
  local capture=$1
  video() { "$capture" --frames 160 ${1:+--keys "$1"} --video - --quiet | sha256sum | cut -c1-64; }
  local pair
  for pair in g:b m:8 b:8 g:m; do
    local a=${pair%:*} b=${pair#*:} both reversed
    both=$(video "100:$a,100:$b") && reversed=$(video "100:$b,100:$a") || return 1
    if [ "$both" != "$reversed" ] || [ "$both" = "$(video "100:$a")" ] ||
      [ "$both" = "$(video "100:$b")" ] || [ "$both" = "$(video "100:$a,101:$b")" ]; then
      echo "keys $a and $b at one frame did not both act in it"
      return 1
    fi
  done
  [ "$(video 100:g,100:g)" = "$(video "")" ] || { echo "g twice at one frame is not no key"; return 1; }
  echo "two keys at one frame: both act, in either order, for g+b, m+8, b+8, g+m"
}

# A seeded storm of presses of every key, command or not, with a second key at the
# frame of every fifth press, through a capture under the checkers and through the
# soak, which tells how the scenes went and what memory did.
stage_storm() {
  build_asan || return 1
  optimised gcc-O2 g++ -O2 || return 1
  local keys stats report
  keys=$(python3 scripts/keystorm.py --capture "$out/asan/velk7130-capture" --seed 7130 --events "$storm_events" --frames "$storm_frames") || return 1
  keys=$(pairs <<<"$keys")
  both_keys_act "$out/gcc-O2/velk7130-capture" || return 1
  stats=$("$out/asan/velk7130-capture" --frames "$storm_frames" --keys "$keys" --stats --quiet) || return 1
  echo "capture: $stats"
  report=$("$out/gcc-O2/velk7130-soak" --frames 100000000 --keys "$keys")
  local status=$?
  echo "$report"
  [ $status -eq 0 ] || return 1
  # Every scene of the cycle ran again and again and was still starting near the end.
  local total
  total=$(sed -n 's/^soak: [0-9]* scene runs, \([0-9]*\) frames.*/\1/p' <<<"$report")
  for scene in words objects scrollers; do
    local line runs last
    line=$(grep "^soak: scene $scene " <<<"$report")
    runs=$(awk '{print $4}' <<<"$line")
    last=$(awk '{print $NF}' <<<"$line")
    if [ "${runs:-0}" -lt 100 ] || [ "${last:--1}" -lt $((total * 9 / 10)) ]; then
      echo "the $scene scene stopped coming round: $line"
      return 1
    fi
  done
  local ran runs
  ran=$(grep '^soak: scene' <<<"$report" | awk '$4 > 0 {print $3}' | tr '\n' ' ')
  runs=$(sed -n 's/^soak: \([0-9]*\) scene runs.*/\1/p' <<<"$report")
  figures="$storm_events presses and $((storm_events / 5)) second keys at the same frames in $storm_frames frames: $runs scene runs of ${ran% }, exit 0, no growth; two keys at one frame both act"
}

stage_soak() {
  optimised gcc-O2 g++ -O2 || return 1
  "$out/gcc-O2/velk7130-soak" --hours "$soak_hours" --rare 2 || return 1
  local log="$out/logs/soak.log"
  figures="$(grep -o '[0-9]* scene runs, [0-9]* frames, [0-9.]* hours of show time' "$log");"
  figures+=" $(grep -o 'rss rose [0-9-]* kB after warming up' "$log");"
  figures+=" $(grep -o 'at most [0-9]* blocks' "$log") allocated a frame"
}

# hash_capture BINARY NAME: the video and sound of the fixed script, hashed.
hash_capture() {
  local dir="$out/determinism"
  mkdir -p "$dir"
  rm -f "$dir/$2.y4m" && mkfifo "$dir/$2.y4m" || return 1
  sha256sum <"$dir/$2.y4m" >"$dir/$2.video" &
  local reader=$!
  if ! "$1" --frames "$determinism_frames" --keys "$determinism_keys" --video "$dir/$2.y4m" \
    --wav "$dir/$2.wav" --quiet; then
    kill "$reader" 2>/dev/null
    return 1
  fi
  wait "$reader"
  echo "$2 $(cut -d' ' -f1 "$dir/$2.video") $(sha256sum <"$dir/$2.wav" | cut -d' ' -f1)"
  rm -f "$dir/$2.y4m" "$dir/$2.wav"
}

# The same capture from g++ and clang++, optimised and not, and under the checkers.
stage_determinism() {
  local variants=("gcc-O2 g++ -O2" "clang-O0 clang++ -O0")
  [ "${HARDENING_FULL:-0}" = 1 ] && variants+=("gcc-O0 g++ -O0" "clang-O2 clang++ -O2")
  local lines=() names=() variant line
  for variant in "${variants[@]}"; do
    set -- $variant
    optimised "$1" "$2" "$3" || return 1
    line=$(hash_capture "$out/$1/velk7130-capture" "$1") || return 1
    lines+=("$line")
    names+=("$1")
  done
  build_asan || return 1
  line=$(hash_capture "$out/asan/velk7130-capture" asan-ubsan) || return 1
  lines+=("$line")
  names+=(asan-ubsan)
  printf '%s\n' "${lines[@]}"
  local distinct video sound
  distinct=$(printf '%s\n' "${lines[@]}" | cut -d' ' -f2- | sort -u | wc -l)
  read -r _ video sound <<<"${lines[0]}"
  figures="${names[*]}: video ${video:0:16}, sound ${sound:0:16}"
  [ "$distinct" -eq 1 ] || { figures="the hashes differ between ${names[*]}"; return 1; }
}

# Memory running out: one run per allocation of start-up and of the first twelve
# frames of each scene, and of the capture tool's own work, that allocation failing
# alone and, separately, with every later one. Start-up (in four shares) and the small scenes run under the address
# and undefined-behaviour checkers, the objects scene's 17,000 set-up allocations
# in the optimised build. The leak checker is off here: a run that cannot start
# exits, leaving its memory to the system.
stage_oom() {
  build_asan || return 1
  optimised gcc-O2 g++ -O2 || return 1
  # Shares of a few thousand runs each keep the cores evenly busy.
  local sweeps=() mode share asan="$out/asan/velk7130-oom" plain="$out/gcc-O2/velk7130-oom"
  for mode in "" --onward; do
    for share in "1 2500" "2501 5000" "5001 7500" "7501 0"; do
      set -- $share
      sweeps+=("$asan --scene words --sweep $mode --first $1 --last $2")
    done
    for scene in words scrollers stars; do sweeps+=("$asan --scene $scene --sweep --scene-only $mode"); done
    for share in "1 12000" "12001 0"; do
      set -- $share
      sweeps+=("$asan --scene curves --sweep --scene-only $mode --first $1 --last $2")
    done
    for share in "1 14000" "14001 18500" "18501 23000" "23001 0"; do
      set -- $share
      sweeps+=("$plain --scene objects --sweep --scene-only $mode --first $1 --last $2")
    done
    # The capture tool whole, but for the show's start-up swept above: its options,
    # its outputs, its frames and its end; a failed run must leave no file.
    local files="$out/oom-capture${mode#--}"
    rm -rf "$files" && mkdir -p "$files" || return 1
    sweeps+=("$asan --sweep $mode --dir $files -- $out/asan/velk7130-capture-oom --frames 40 --quiet --video $files/a.y4m --wav $files/a.wav --png $files/shots --every 10")
  done
  local report
  report=$(printf '%s\n' "${sweeps[@]}" |
    ASAN_OPTIONS="$ASAN_OPTIONS:detect_leaks=0" xargs -P "$jobs" -I{} sh -c '{} || echo "oom: FAILED: {}"')
  echo "$report"
  grep -q 'FAULT\|FAILED' <<<"$report" && return 1
  local runs survived
  runs=$(sed -n 's/.*: \([0-9]*\) runs, .*/\1/p' <<<"$report" | awk '{s += $1} END {print s + 0}')
  survived=$(sed -n 's/.* runs, \([0-9]*\) status 0.*/\1/p' <<<"$report" | awk '{s += $1} END {print s + 0}')
  figures="$runs runs (every allocation of start-up, of each scene's first 12 frames and of a capture, failing alone and onward): $survived went on with status 0, $((runs - survived)) status 1 with one line, no fault, no file left"
}

# with_xvfb COMMAND...: runs the command with DISPLAY set to a fresh virtual screen.
with_xvfb() {
  local fifo="$out/xvfb.display" number xvfb status
  rm -f "$fifo" && mkfifo "$fifo" || return 1
  Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp 3>"$fifo" 2>/dev/null &
  xvfb=$!
  read -r number <"$fifo"
  rm -f "$fifo"
  DISPLAY=":$number" XVFB_PID=$xvfb "$@"
  status=$?
  kill "$xvfb" 2>/dev/null
  wait "$xvfb" 2>/dev/null
  return $status
}

# milliseconds: the clock in milliseconds.
milliseconds() { echo $(($(date +%s%N) / 1000000)); }

# await_exit PID: waits up to three seconds for the process, then kills it; leaves its
# exit status in $status and the milliseconds it took in $waited.
await_exit() {
  local start
  start=$(milliseconds)
  for _ in $(seq 150); do kill -0 "$1" 2>/dev/null || break; sleep 0.02; done
  kill -KILL "$1" 2>/dev/null
  wait "$1"
  status=$?
  waited=$(($(milliseconds) - start))
}

# lose_display PROGRAM HOW: starts the program on the virtual screen, then kills the
# screen (server) or the program's window (window); it must be gone within a second
# with status 1 and the one line.
lose_display() {
  local program=$1 how=$2 log="$out/display.out" pid status waited
  SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy "$program" >"$log" 2>&1 &
  pid=$!
  for _ in $(seq 50); do
    xdotool search --name VELK7130 >/dev/null 2>&1 && break
    sleep 0.1
  done
  sleep 0.5
  if [ "$how" = server ]; then kill "$XVFB_PID"; else xdotool search --name VELK7130 windowkill; fi
  await_exit "$pid"
  echo "$(basename "$program"), $how lost: status $status after $waited ms: $(cat "$log")"
  [ $status -eq 1 ] && [ $waited -lt 1000 ] && [ "$(cat "$log")" = "velk7130: lost the display" ]
}

# The display lost under each program, by the server's end and by a killed window.
stage_display() {
  optimised gcc-O2 g++ -O2 || return 1
  local program how slowest=0 line
  for program in velk7130 velk7130w; do
    for how in server window; do
      line=$(with_xvfb lose_display "$out/gcc-O2/$program" "$how") || { echo "$line"; return 1; }
      echo "$line"
      line=${line##* after }
      [ "${line%% ms*}" -gt $slowest ] && slowest=${line%% ms*}
    done
  done
  figures="velk7130 and velk7130w, X server killed and window killed: status 1 and 'velk7130: lost the display' within $slowest ms"
}

# signal_storm: SIGTERM at a random moment 0 to 500 ms after launch, 50 times, the
# two programs in turn; each must be gone within a second, with status 0 (the show
# had started: its fade-out) or 143 (start-up was still going: the signal's own end).
signal_storm() {
  local run delay pid status waited shown=0 early=0 slowest=0
  for run in $(seq 50); do
    local program="$out/gcc-O2/velk7130w"
    [ $((run % 2)) -eq 0 ] && program="$out/gcc-O2/velk7130"
    delay=$((RANDOM % 501))
    SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy "$program" >/dev/null 2>&1 &
    pid=$!
    sleep "$(printf '%d.%03d' $((delay / 1000)) $((delay % 1000)))"
    kill -TERM "$pid"
    await_exit "$pid"
    echo "$(basename "$program"), SIGTERM at $delay ms: status $status after $waited ms"
    [ $waited -lt 1000 ] || return 1
    case $status in
      0) shown=$((shown + 1)) ;;
      143) early=$((early + 1)) ;;
      *) return 1 ;;
    esac
    [ $waited -gt $slowest ] && slowest=$waited
  done
  echo "signals: 50 runs: $shown faded out with status 0, $early ended in start-up, slowest $slowest ms"
}

stage_signals() {
  optimised gcc-O2 g++ -O2 || return 1
  local report
  report=$(with_xvfb signal_storm)
  local status=$?
  echo "$report"
  [ $status -eq 0 ] || return 1
  figures=$(tail -n 1 <<<"$report")
  figures="SIGTERM 0-500 ms after launch, ${figures#signals: }"
}

for stage in $stages; do
  case $stage in
    asan-tests) run_stage "$stage" stage_asan_tests ;;
    asan-captures) run_stage "$stage" stage_asan_captures ;;
    interrupt) run_stage "$stage" stage_interrupt ;;
    tsan-audio) run_stage "$stage" stage_tsan_audio ;;
    fuzz) run_stage "$stage" stage_fuzz ;;
    storm) run_stage "$stage" stage_storm ;;
    soak) run_stage "$stage" stage_soak ;;
    determinism) run_stage "$stage" stage_determinism ;;
    oom) run_stage "$stage" stage_oom ;;
    display) run_stage "$stage" stage_display ;;
    signals) run_stage "$stage" stage_signals ;;
    *) echo "FAIL: unknown stage $stage"; failed+=("$stage") ;;
  esac
done

total=$(wc -w <<<"$stages")
echo "hardening: $((total - ${#failed[@]})) passed, ${#failed[@]} failed"
[ ${#failed[@]} -eq 0 ] || { echo "failed stages: ${failed[*]}"; exit 1; }
