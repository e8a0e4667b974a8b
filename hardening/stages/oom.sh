# The oom stage of scripts/hardening.sh (memory running out), sourced by it: the
# helpers, builds and settings it uses are defined there.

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
