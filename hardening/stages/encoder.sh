# The encoder stage of scripts/hardening.sh (ffmpeg stalled, stopped, hung, silent or
# killed), sourced by it: the helpers, builds and settings it uses are defined there.
source hardening/faults.sh

# The stand-ins: a name, then the shell body that follows the real ffmpeg's answer
# for its encoders ("asked" stands in for that answer too). $out is the output file.
encoder_standins=(
  "stalled|sleep 60"
  "stopped|kill -STOP \$\$"
  "hung after reading|cat >/dev/null; sleep 60"
  "hung part way|head -c 2000000 >/dev/null; sleep 60"
  "silent|cat >/dev/null"
  "killed|head -c 2000000 >/dev/null; kill -KILL \$\$"
  "failed|cat >/dev/null; exit 1"
  "reported and hung|echo 'stand-in: No space left on device' >&2; sleep 60"
  "asked|sleep 60"
)

# make_standin DIR NAME BODY: an ffmpeg in DIR that notes its process group in
# DIR/group; it answers for its encoders through the real ffmpeg unless it is "asked".
make_standin() {
  local answer="exec $(command -v ffmpeg) \"\$@\""
  [ "$2" = asked ] && answer="echo \$\$ >'$1/group'; sleep 60"
  printf '#!/bin/sh\nfor last; do :; done\nout="${last#file:}"\n[ "$last" = -encoders ] && { %s; }\necho $$ >"%s/group"\n%s\n' \
    "$answer" "$1" "$3" >"$1/ffmpeg"
  chmod +x "$1/ffmpeg"
}

# encoder_check NAME SIGNAL: after a run ended (in $status, $waited ms after the
# signal), checks its status, that nothing of the encoder is left, and that a failed
# run left no file and a stopped one only whole files.
encoder_check() {
  local name=$1 signal=$2 number
  number=$(kill -l "$signal")
  echo "$name, SIG$signal: status $status after $waited ms: $(tr '\n' ' ' <"$dir/err.txt")"
  [ "$status" = killed ] && { echo "HUNG: $name"; return 1; }
  [ -f "$dir/group" ] && group_alive "$(cat "$dir/group")" && { echo "CHILD LEFT: $name"; return 1; }
  [ -f "$dir/pid" ] && ps -o stat= -p "$(cat "$dir/pid")" | grep -qv '^Z' && { echo "CHILD LEFT: $name"; return 1; }
  if [ "$status" -eq 0 ]; then  # it finished before the fault came
    whole_video "$dir/v.$kind" "$frames" || { echo "BROKEN FILE: $name"; return 1; }
    finished=$((finished + 1))
    return 0
  elif [ "$status" -eq 1 ]; then
    [ -e "$dir/v.$kind" ] || [ -e "$dir/a.wav" ] && { echo "FILE LEFT: $name"; return 1; }
    ended=$((ended + 1))
  elif [ "$status" -eq $((128 + number)) ]; then
    [ ! -e "$dir/v.$kind" ] || whole_video "$dir/v.$kind" "$(sed -n 's/.*after \([0-9]*\) of.*/\1/p' "$dir/err.txt")" ||
      { echo "BROKEN FILE: $name"; return 1; }
    stopped=$((stopped + 1))
  else
    return 1
  fi
  # A working ffmpeg takes the time it needs to finish its file; any other ends at once.
  if [ "$healthy" = 1 ]; then
    [ "$waited" -gt "$finishing" ] && finishing=$waited
    return 0
  fi
  [ "$waited" -le 2000 ] || { echo "SLOW: $name"; return 1; }
  [ "$waited" -gt "$slowest" ] && slowest=$waited
  return 0
}

# encoder_run NAME SIGNAL DELAY-MS PATH-DIR STOP: one capture with a quit signal
# DELAY ms after its start; STOP 1 stops the real ffmpeg first, 2 the child process
# of a GIF's first pass.
encoder_run() {
  local name=$1 signal=$2 delay=$3 bin=$4 stopreal=$5 pid encoder="" start healthy=0 frames=600
  [ -z "$bin" ] && [ "$stopreal" = 0 ] && healthy=1
  rm -f "$dir"/v.* "$dir/a.wav" "$dir/group" "$dir/pid"
  [ "$kind" = gif ] && frames=2000  # its colours are found first, in a pass of the show
  (cd "$dir" && PATH="$bin:$PATH" exec env --default-signal taskset -c 0,1 "$capture" --quiet \
    --frames "$frames" --video "v.$kind" --wav a.wav 2>err.txt) &
  pid=$!
  if [ "$stopreal" != 0 ]; then
    start=$(milliseconds)
    while [ -z "$encoder" ] && [ $(($(milliseconds) - start)) -lt 5000 ]; do
      if [ "$stopreal" = 1 ]; then
        encoder=$(pgrep -P "$pid" -f -- '-i pipe:0')  # the encoding one, not the listing
      else
        encoder=$(pgrep -P "$pid" -x velk7130-captur)  # the name as the system shortens it
      fi
      sleep 0.02
    done
    [ -n "$encoder" ] || { echo "no ffmpeg started: $name"; kill -KILL "$pid"; return 1; }
    # ffmpeg leads a process group of its own; a pass's child is one process.
    if [ "$stopreal" = 1 ]; then echo "$encoder" >"$dir/group"; else echo "$encoder" >"$dir/pid"; fi
    [ "$stopreal" = 1 ] && sleep "$(printf '0.%03d' $((RANDOM % 1000)))"
    kill -STOP "$encoder"
    faults=$((faults + 1))
  fi
  sleep "$(printf '%d.%03d' $((delay / 1000)) $((delay % 1000)))"
  kill -"$signal" "$pid" 2>/dev/null
  await_capture "$pid" 4000
  runs=$((runs + 1))
  encoder_check "$name" "$signal"
}

# Every stand-in and the real ffmpeg stopped, each with a quit signal at random
# moments: the capture ends within 2 s of the signal, leaves no process of the
# encoder, and only whole files (or none).
stage_encoder() {
  fault_build || return 1
  dir="$out/encoder"
  rm -rf "$dir" && mkdir -p "$dir/bin" || return 1
  local runs=0 faults=0 ended=0 stopped=0 finished=0 slowest=0 finishing=0 kind
  local signals=(INT TERM HUP) entry name body trial
  RANDOM=7130
  kind=mp4
  for entry in "${encoder_standins[@]}"; do
    name=${entry%%|*} body=${entry#*|}
    make_standin "$dir/bin" "$name" "$body"
    for trial in 1 2 3; do
      faults=$((faults + 1))
      encoder_run "stand-in $name" "${signals[RANDOM % 3]}" $((RANDOM % 1500)) "$dir/bin" 0 || return 1
    done
  done
  for kind in mp4 webm gif; do
    for trial in 1 2 3; do
      encoder_run "real ffmpeg ($kind) stopped" "${signals[RANDOM % 3]}" $((RANDOM % 500)) "" 1 || return 1
    done
    encoder_run "real ffmpeg ($kind)" "${signals[RANDOM % 3]}" $((500 + RANDOM % 1000)) "" 0 || return 1
  done
  for trial in 1 2; do
    encoder_run "GIF's first pass stopped" "${signals[RANDOM % 3]}" $((RANDOM % 300)) "" 2 || return 1
  done
  rm -rf "$dir"
  figures="$runs captures, $faults encoder faults ($((${#encoder_standins[@]} * 3)) stand-ins on PATH: stalled, stopped, hung, silent, killed, failing, reporting then hanging, hanging when asked; 9 SIGSTOPs of the real ffmpeg, 2 of a GIF's first pass), a quit signal at a random moment in each: $ended exited 1 with no file, $stopped exited 128 + the signal with whole files (or none yet), $finished had ended with status 0 and a whole file before the fault, each faulty run within $slowest ms of the signal (a working ffmpeg finishing its file within $finishing ms), no encoder process left"
}
