# The inherited stage of scripts/hardening.sh (signals ignored at start, a signal
# during the first checks, closed standard descriptors, a terminal that stops
# background output), sourced by it: the helpers, builds and settings it uses are
# defined there.
source hardening/faults.sh

# Quit signals ignored at start (nohup, trap '') stay ignored; a SIGINT in a WebM's
# first checks is kept; MP4, GIF and WebM with standard input or error closed are
# whole; ffmpeg under a terminal set to stop background output does not stop.
stage_inherited() {
  fault_build || return 1
  local dir="$out/inherited" runs=0 ignored=0 early=0 closed=0 signal delay kind streams
  rm -rf "$dir" && mkdir -p "$dir" || return 1
  RANDOM=7130
  # The video goes through a FIFO to a byte count: long enough to be running when
  # the signal comes, without a gigabyte on disk.
  mkfifo "$dir/n.y4m" || return 1
  for signal in HUP INT TERM HUP INT TERM; do
    delay=0.$((100 + RANDOM % 300))
    wc -c <"$dir/n.y4m" >"$dir/count" &
    local counter=$!
    if [ "$signal" = HUP ]; then
      nohup "$capture" --quiet --frames 4000 --video "$dir/n.y4m" >/dev/null 2>"$dir/err.txt" &
    else
      (trap '' "$signal"; exec "$capture" --quiet --frames 4000 --video "$dir/n.y4m" 2>"$dir/err.txt") &
    fi
    local pid=$!
    sleep "$delay"
    kill -0 "$pid" || { echo "ended before the signal"; return 1; }
    kill -"$signal" "$pid"
    wait "$pid"
    status=$?
    wait "$counter"
    runs=$((runs + 1))
    echo "SIG$signal ignored at start, sent after $delay s: status $status, $(cat "$dir/count") bytes"
    [ "$status" = 0 ] && [ "$(cat "$dir/count")" = $((56 + 4000 * (6 + 3 * 256 * 256))) ] || return 1
    ignored=$((ignored + 1))
  done
  for delay in $(seq 0 15 150); do
    env --default-signal "$capture" --quiet --frames 50 --video "$dir/e.webm" 2>"$dir/err.txt" &
    local pid=$!
    sleep "$(printf '0.%03d' "$delay")"
    kill -INT "$pid"
    await_capture "$pid" 5000 || return 1
    runs=$((runs + 1))
    echo "SIGINT $delay ms into a WebM: status $status: $(cat "$dir/err.txt")"
    [ "$status" = 130 ] || return 1
    [ ! -e "$dir/e.webm" ] || whole_video "$dir/e.webm" "$(sed -n 's/.*after \([0-9]*\) of.*/\1/p' "$dir/err.txt")" || return 1
    rm -f "$dir/e.webm"
    early=$((early + 1))
  done
  for kind in mp4 gif webm; do
    for streams in "2>&-" "<&-" "<&- 2>&-"; do
      rm -f "$dir/c.$kind"
      (cd "$dir" && eval "taskset -c 0,1 '$capture' --quiet --frames 30 --video c.$kind $streams")
      status=$?
      runs=$((runs + 1))
      echo "$kind with $streams: status $status"
      [ "$status" = 0 ] && whole_video "$dir/c.$kind" 30 || return 1
      closed=$((closed + 1))
    done
  done
  (cd "$dir" && "$capture" --quiet --frames 3 --video - >&- 2>err.txt)
  status=$?
  runs=$((runs + 1))
  [ "$status" = 1 ] && grep -q 'Bad file descriptor' "$dir/err.txt" || return 1
  # A terminal whose tostop stops background output: ffmpeg runs in a process group
  # of its own, with SIGTTOU ignored.
  script -qec "stty tostop; cd '$dir' && '$capture' --quiet --frames 30 --video t.mp4; echo \"status \$?\"" \
    /dev/null </dev/null >"$dir/tty.txt" &
  await_capture $! 20000 || return 1
  runs=$((runs + 1))
  grep -q 'status 0' "$dir/tty.txt" && whole_video "$dir/t.mp4" 30 || return 1
  rm -rf "$dir"
  figures="$runs runs: $ignored quit signals ignored at start (nohup, trap '') stayed ignored with whole files, $early SIGINTs 0 to 150 ms into a WebM (its encoder checks) each ended the capture with 130 and no file or a whole one, $closed MP4, GIF and WebM captures with standard input or error closed made whole files, standard output closed failed with one line, and an MP4 under a terminal with tostop finished"
}
