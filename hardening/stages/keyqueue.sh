# The keyqueue stage of scripts/hardening.sh (more keys at one frame than a poll takes),
# sourced by it: the helpers, builds and settings it uses are defined there.

# presses KEY COUNT: COUNT presses of the key, as xdotool's arguments.
presses() { yes "$1" | head -n "$2"; }

# keyqueue_batches: every count of g presses from 1 to 1,025, each at one frame, 40
# frames after the one before, in batches whose scripts stay within what one argument
# may hold; a line per batch: its frames, its script and the script of what it must
# do. A poll takes 32 presses and the rest wait for the next frames', so a count acts
# as no key when even and as one g at the frame that takes its last press when odd.
keyqueue_batches() {
  python3 -c '
counts, batch, frame, expected = list(range(1, 1026)), [], 40, []
def flush():
    global batch, frame, expected
    print(frame + 40, ",".join(batch), ",".join(expected) or "-", sep="\t")
    batch, frame, expected = [], 40, []
for count in counts:
    if batch and 8 * (len(batch) + count) > 100000:
        flush()
    batch += [f"{frame}:g"] * count
    if count % 2:
        expected.append(f"{frame + (count - 1) // 32}:g")
    frame += 40
flush()'
}

# keyqueue_video CAPTURE FRAMES SCRIPT: the hash of the capture's video with the script.
keyqueue_video() {
  local keys=()
  [ "$3" != - ] && keys=(--keys "$3")
  "$1" --frames "$2" "${keys[@]}" --video - --quiet | sha256sum | cut -c1-64
}

# Every count of g presses from 1 to 1,025 at one frame, against its expected script.
keyqueue_capture() {
  local capture=$1 dir="$out/keyqueue" frames script expected batch=0 running=0 wrong=0
  rm -rf "$dir" && mkdir -p "$dir" || return 1
  while IFS=$'\t' read -r frames script expected; do
    batch=$((batch + 1))
    (
      [ "$(keyqueue_video "$capture" "$frames" "$script")" = \
        "$(keyqueue_video "$capture" "$frames" "$expected")" ] || echo "batch $batch: ${script:0:40}..."
    ) >"$dir/$batch" &
    running=$((running + 1))
    if [ $running -ge "$jobs" ]; then wait -n; running=$((running - 1)); fi
  done < <(keyqueue_batches)
  wait
  wrong=$(cat "$dir"/* | wc -l)
  cat "$dir"/*
  echo "capture: 1 to 1025 presses of g at one frame, in $batch captures: $wrong wrong"
  [ "$wrong" -eq 0 ] && [ $batch -gt 0 ]
}

# The readout's mask: the pixels of the frame counter's five leading zeros (x 0 to 79,
# rows 16 to 31), taken from a capture with the readout on, before any word is drawn.
keyqueue_mask() {
  "$1" --frames 4 --keys 0:8 --video - --quiet | python3 -c '
import sys
data = sys.stdin.buffer.read()
frame = data.split(b"FRAME\n")[3][:256 * 256]  # the luma of frame 2
print(" ".join(str(y * 256 + x) for y in range(16, 32) for x in range(80) if frame[y * 256 + x] > 64))'
}

# readout_on WINDOW MASK: whether the window (256 x 256 at scale 1) shows the readout:
# every pixel of the mask lit. Fails, saying so, when the picture is neither on (all
# lit) nor off (under nine tenths lit).
readout_on() {
  local geometry
  geometry=$(xdotool getwindowgeometry --shell "$1") || return 2
  eval "$geometry"
  ffmpeg -v error -f x11grab -draw_mouse 0 -video_size 256x256 -i "$DISPLAY+$X,$Y" \
    -frames:v 1 -pix_fmt gray -f rawvideo - 2>/dev/null | python3 -c '
import sys
picture = sys.stdin.buffer.read()
mask = [int(i) for i in sys.argv[1].split()]
lit = sum(1 for i in mask if len(picture) == 65536 and picture[i] > 64) / len(mask)
sys.exit(0 if lit == 1 else 1 if lit < 0.9 else 2)' "$2"
}

# keyqueue_live PROGRAM MASK: presses of 8 (the readout, off at start) while the program
# is stopped, so that all of them wait for one poll, in numbers around the 32 a poll
# takes and up to the 128 that SDL's queue holds; then 1,025 presses while it runs.
# The readout must be on exactly when the count is odd.
keyqueue_live() {
  local program=$1 mask=$2 count pid window state runs=0
  for count in 1 2 31 32 33 34 35 63 64 65 127 128 1025; do
    env -u SDL12COMPAT_WINDOW_SCALING SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy "$program" >/dev/null 2>&1 &
    pid=$!
    window=""
    for _ in $(seq 50); do
      window=$(xdotool search --name VELK7130 2>/dev/null | head -n 1) && [ -n "$window" ] && break
      sleep 0.1
    done
    xdotool windowfocus "$window" 2>/dev/null
    sleep 1
    # Presses 4 ms apart: closer ones of one key look to SDL like the key held down.
    if [ "$count" -le 128 ]; then
      kill -STOP "$pid"
      xdotool key --delay 4 $(presses 8 "$count")
      kill -CONT "$pid"
    else
      xdotool key --delay 4 $(presses 8 "$count")
    fi
    sleep 0.5
    readout_on "$window" "$mask"
    state=$?
    kill -TERM "$pid"
    await_exit "$pid"
    local expected=$(((count % 2) == 1 ? 0 : 1))
    local how="while stopped"
    [ "$count" -gt 128 ] && how="while running"
    echo "live: $count presses of 8 $how: readout $([ $state -eq 0 ] && echo on || echo "off ($state)"), exit $status"
    [ $state -eq $expected ] && [ $status -eq 0 ] || return 1
    runs=$((runs + 1))
  done
  echo "live: $runs runs, every readout as the count's parity says"
}

stage_keyqueue() {
  optimised gcc-O2 g++ -O2 || return 1
  local capture="$out/gcc-O2/velk7130-capture" mask report
  keyqueue_capture "$capture" || return 1
  mask=$(keyqueue_mask "$capture") && [ -n "$mask" ] || { echo "no readout in the capture"; return 1; }
  report=$(with_xvfb keyqueue_live "$out/gcc-O2/velk7130w" "$mask")
  local status=$?
  echo "$report"
  [ $status -eq 0 ] || return 1
  figures="1 to 1025 presses of g at one frame in the capture, each acting in order 32 a frame; live, 1 to 128 presses of 8 while stopped and 1025 while running: the readout as the parity says"
}
