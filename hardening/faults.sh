# What the capture fault stages of scripts/hardening.sh (diskfull, encoder, nodes,
# inherited) share, sourced by each: the build they run, a check that a video is
# whole, and checks that a run ended in time and left no process behind.

# fault_build: the optimised capture and sheet; sets capture and sheet.
fault_build() {
  optimised gcc-O2 g++ -O2 && build "$out/gcc-O2" velk7130-sheet || return 1
  capture="$out/gcc-O2/velk7130-capture"
  sheet="$out/gcc-O2/velk7130-sheet"
}

# whole_video FILE FRAMES: ffprobe decodes the file without one complaint and finds
# FRAMES frames in an MP4 or WebM (a GIF merges frames that do not change).
whole_video() {
  local count
  count=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames \
    -of csv=p=0 "$1" 2>"$1.probe") || return 1
  [ -s "$1.probe" ] && { rm -f "$1.probe"; return 1; }
  rm -f "$1.probe"
  case $1 in
    *.gif) [ "${count:-0}" -gt 0 ] ;;
    *) [ "$count" = "$2" ] ;;
  esac
}

# group_alive PGID: whether a process of the group still runs (a zombie waiting for
# its new parent does not count).
group_alive() {
  ps -e -o pgid=,stat= | awk -v g="$1" '$1 == g && $2 !~ /^Z/ {found = 1} END {exit !found}'
}

# lines_of FILE: the number of lines in the file.
lines_of() { wc -l <"$1" | tr -d ' '; }

# await_capture PID LIMIT-MS: waits for the process up to the limit, then kills it;
# leaves its status in $status and the milliseconds it took in $waited, and fails
# when it had to be killed.
await_capture() {
  local start limit=$2
  start=$(milliseconds)
  while kill -0 "$1" 2>/dev/null && [ $(($(milliseconds) - start)) -lt "$limit" ]; do sleep 0.02; done
  waited=$(($(milliseconds) - start))
  if kill -0 "$1" 2>/dev/null; then
    kill -KILL "$1" 2>/dev/null
    wait "$1"
    status=killed
    return 1
  fi
  wait "$1"
  status=$?
}
