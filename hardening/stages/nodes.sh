# The nodes stage of scripts/hardening.sh (FIFOs and devices as outputs), sourced by
# it: the helpers, builds and settings it uses are defined there.
source hardening/faults.sh

# nodes_make TYPE PATH: a FIFO, a full device (as /dev/full is), an empty one (as
# /dev/null is), or a link to a full device. The devices are made here, so that a
# fault could never cost the machine its own.
nodes_make() {
  case $1 in
    fifo | reader) mkfifo "$2" ;;
    full) mknod "$2" c 1 7 ;;
    null) mknod "$2" c 1 3 ;;
    link) mknod "$2.target" c 1 7 && ln -s "$(basename "$2").target" "$2" ;;
  esac
}

# nodes_expect KIND TYPE: the statuses the run may end with. An MP4 or GIF must be
# a regular file; a FIFO nobody reads ends at the quit signal (the sheet, which has
# no handler, by the signal itself); a full device fails the write.
nodes_expect() {
  case $1:$2 in
    mp4:* | gif:*) echo 1 ;;
    *:fifo) echo "1 143" ;;
    *:full | *:link) echo 1 ;;
    *) echo 0 ;;
  esac
}

# nodes_run KIND TYPE: one run writing the kind of output into the node; the node is
# the same afterwards and the run ends in time with an expected status.
nodes_run() {
  local kind=$1 type=$2 path args reader="" before after start
  rm -rf "$dir/case" && mkdir -p "$dir/case/d" || return 1
  case $kind in
    y4m | mp4 | gif) path="$dir/case/x.$kind" args="--frames 5 --video $path" ;;
    wav) path="$dir/case/x.wav" args="--frames 5 --wav $path" ;;
    png) path="$dir/case/d/frame-000000.png" args="--frames 1 --png $dir/case/d --shots 0" ;;
    sheet) path="$dir/case/x.png" ;;
  esac
  nodes_make "$type" "$path" || return 1
  before=$(stat -c '%F %t:%T %i' "$path")
  if [ "$type" = reader ]; then
    cat "$path" >"$dir/case.got" &
    reader=$!
  fi
  if [ "$kind" = sheet ]; then
    "$sheet" "$path" 2>"$dir/err.txt" &
  else
    env --default-signal "$capture" --quiet $args 2>"$dir/err.txt" &
  fi
  local pid=$!
  if [ "$type" = fifo ]; then
    sleep 0.$((100 + RANDOM % 800))
    kill -TERM "$pid" 2>/dev/null
  fi
  await_capture "$pid" 2000 || { echo "HUNG: $kind into $type"; return 1; }
  [ -n "$reader" ] && { kill "$reader" 2>/dev/null; wait "$reader"; }
  runs=$((runs + 1))
  after=$(stat -c '%F %t:%T %i' "$path" 2>/dev/null)
  echo "$kind into $type: status $status after $waited ms: $(tr '\n' ' ' <"$dir/err.txt")"
  [ "$after" = "$before" ] || { echo "CHANGED: $before became ${after:-nothing}"; return 1; }
  case " $(nodes_expect "$kind" "$type") " in
    *" $status "*) ;;
    *) echo "UNEXPECTED STATUS"; return 1 ;;
  esac
  [ "$type" = reader ] && [ "$status" = 0 ] && ! [ -s "$dir/case.got" ] && { echo "NOTHING READ"; return 1; }
  [ "$waited" -gt "$slowest" ] && slowest=$waited
  kept=$((kept + 1))
}

# Every output kind (Y4M, MP4 and GIF video, WAV, a PNG frame, the sheet) into a
# FIFO with and without a reader, a full and an empty device and a link to a device:
# nothing is removed or replaced, and nothing hangs. Then a FIFO that no program
# opens is given up after its wait, and a path that cannot be written leaves the
# files of the other outputs as they were.
stage_nodes() {
  fault_build || return 1
  dir="$out/nodes"
  rm -rf "$dir" && mkdir -p "$dir" || return 1
  local runs=0 kept=0 slowest=0 kind type
  RANDOM=7130
  for kind in y4m mp4 gif wav png sheet; do
    for type in fifo reader full null link; do
      nodes_run "$kind" "$type" || return 1
    done
  done
  # Nobody opens the FIFO and no signal comes: the capture gives up after 10 s.
  rm -rf "$dir/case" && mkdir -p "$dir/case" && mkfifo "$dir/case/x.y4m" || return 1
  "$capture" --quiet --frames 5 --video "$dir/case/x.y4m" 2>"$dir/err.txt" &
  await_capture $! 12000 || return 1
  runs=$((runs + 1))
  [ "$status" = 1 ] && [ -p "$dir/case/x.y4m" ] && grep -q 'no program opened the FIFO' "$dir/err.txt" ||
    { cat "$dir/err.txt"; return 1; }
  # Standard output a pipe whose reader stops reading: a quit signal still ends the
  # capture, the write that blocks failing at the next watchdog alarm.
  ( (echo "$BASHPID" >"$dir/writer"
     exec env --default-signal "$capture" --quiet --frames 2000 --video - 2>"$dir/err.txt") |
    sleep 5) &
  local pipeline=$! writer
  sleep 0.5
  writer=$(cat "$dir/writer")
  local start
  start=$(milliseconds)
  kill -TERM "$writer"
  while kill -0 "$writer" 2>/dev/null && [ $(($(milliseconds) - start)) -lt 3000 ]; do sleep 0.02; done
  waited=$(($(milliseconds) - start))
  kill -0 "$writer" 2>/dev/null && { echo "HUNG: a pipe nobody reads"; kill -KILL "$writer"; return 1; }
  kill "$pipeline" 2>/dev/null
  wait "$pipeline" 2>/dev/null
  runs=$((runs + 1))
  echo "a pipe nobody reads, SIGTERM: ended after $waited ms: $(cat "$dir/err.txt")"
  [ "$waited" -le 2000 ] && grep -q 'no program read it' "$dir/err.txt" || return 1
  local stalled=$waited
  # A typo in one output's path: the files the others name are untouched.
  local args
  for args in "--video v.y4m --wav missing/a.wav" "--wav a.wav --video missing/v.mp4" \
    "--video v.y4m --wav a.wav --png a.wav/x --every 1"; do
    echo kept >"$dir/v.y4m" && echo kept >"$dir/a.wav" || return 1
    (cd "$dir" && "$capture" --quiet --frames 3 $args 2>err.txt)
    status=$?
    runs=$((runs + 1))
    echo "$args: status $status: $(cat "$dir/err.txt")"
    [ "$status" = 1 ] && [ "$(cat "$dir/v.y4m")" = kept ] && [ "$(cat "$dir/a.wav")" = kept ] || return 1
  done
  rm -rf "$dir"
  figures="$runs runs: 6 output kinds (Y4M, MP4, GIF, WAV, a PNG frame, the sheet) into FIFOs with and without a reader, full and empty devices and links to them ($kept runs, each within $slowest ms or of its quit signal, every node kept as it was), a FIFO nobody opens given up after 10 s, standard output a pipe that stopped reading ended $stalled ms after SIGTERM, and 3 mistyped paths that left the other outputs' files untouched"
}
