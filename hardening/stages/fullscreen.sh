# The fullscreen stage of scripts/hardening.sh (full screen on a bare X server), sourced
# by it: the helpers, builds and settings it uses are defined there.

# fullscreen_check PROGRAM WIDTH HEIGHT: the full-screen program on a virtual screen
# with no window manager, in the objects scene (one Space) with the readout on. Its
# window must cover the screen and the picture sit in its middle, scaled by the
# largest whole number that fits: black outside it, each pixel of the show a square of
# the screen's all of one colour, the readout's zeros at the picture's top left and
# the title, which bounces there in this scene, at its bottom right.
# --help under the same display answers at once and opens no window.
fullscreen_check() {
  local program=$1 width=$2 height=$3 pid window geometry help_status
  timeout 5 "$program" --help >"$out/fullscreen.help" 2>&1
  help_status=$?
  if [ $help_status -ne 0 ] || ! grep -q "^Usage: velk7130 " "$out/fullscreen.help" ||
    xdotool search --name VELK7130 >/dev/null 2>&1; then
    echo "$width x $height: --help under a display: status $help_status, or a window was left"
    return 1
  fi
  SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy "$program" >"$out/fullscreen.out" 2>&1 &
  pid=$!
  for _ in $(seq 50); do
    window=$(xdotool search --name VELK7130 2>/dev/null | head -n 1) && [ -n "$window" ] && break
    sleep 0.1
  done
  sleep 1
  xdotool key space 8
  sleep 1
  geometry=$(xdotool getwindowgeometry "$window" | tr -s ' \n' ' ')
  rm -f "$out/fullscreen.gray"
  ffmpeg -v error -y -f x11grab -draw_mouse 0 -video_size "${width}x$height" -i "$DISPLAY" \
    -frames:v 1 -pix_fmt gray -f rawvideo "$out/fullscreen.gray" 2>/dev/null
  kill -TERM "$pid"
  await_exit "$pid"
  local said
  said=$(python3 - "$out/fullscreen.gray" "$width" "$height" "$out/fullscreen.mask" <<'EOF'
import sys
path, width, height, maskpath = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
screen = open(path, "rb").read()
if len(screen) != width * height:
    sys.exit("no screenshot")
scale = min(width, height) // 256
left, top = (width - 256 * scale) // 2, (height - 256 * scale) // 2
at = lambda x, y: screen[y * width + x]
inside = lambda x, y: left <= x < left + 256 * scale and top <= y < top + 256 * scale
lit_outside = sum(1 for y in range(height) for x in range(width) if not inside(x, y) and at(x, y) > 8)
uneven = 0
picture = bytearray(256 * 256)
for py in range(256):
    for px in range(256):
        block = {at(left + px * scale + i, top + py * scale + j) for j in range(scale) for i in range(scale)}
        uneven += len(block) > 1
        picture[py * 256 + px] = max(block)
mask = [int(i) for i in open(maskpath).read().split()]
readout = sum(1 for i in mask if picture[i] > 64) / len(mask)
title = sum(1 for y in range(200, 256) for x in range(192, 256) if picture[y * 256 + x] > 64)
print(f"scale {scale} at {left},{top}: {lit_outside} lit pixels outside, {uneven} uneven squares,"
      f" readout {readout:.0%} of its zeros, title {title} pixels")
sys.exit(0 if lit_outside == 0 and uneven == 0 and readout == 1 and title > 0 else 1)
EOF
)
  local checked=$?
  echo "$width x $height: window $geometry; $said; exit $status"
  [ $checked -eq 0 ] && [ $status -eq 0 ] &&
    [ "${geometry#*Position: 0,0 }" != "$geometry" ] && [ "${geometry#*Geometry: ${width}x$height}" != "$geometry" ]
}

stage_fullscreen() {
  optimised gcc-O2 g++ -O2 || return 1
  keyqueue_mask "$out/gcc-O2/velk7130-capture" >"$out/fullscreen.mask" && [ -s "$out/fullscreen.mask" ] || return 1
  local size line sizes=""
  for size in 640x480 1024x768 1280x1024; do
    line=$(XVFB_SCREEN=${size}x24 with_xvfb fullscreen_check "$out/gcc-O2/velk7130" "${size%x*}" "${size#*x}")
    local status=$?
    echo "$line"
    [ $status -eq 0 ] || return 1
    sizes+="${sizes:+, }$size (scale $(sed -n 's/.*scale \([0-9]*\) at.*/\1/p' <<<"$line"))"
  done
  figures="velk7130 on a bare X server at $sizes: the window covers the screen, the picture centred and whole, every pixel an even square; --help opens no window"
}
