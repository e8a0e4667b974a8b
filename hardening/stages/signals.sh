# The signals stage of scripts/hardening.sh (SIGTERM at random moments), sourced by it:
# the helpers, builds and settings it uses are defined there.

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
