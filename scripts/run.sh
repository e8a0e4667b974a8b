#!/usr/bin/env bash
# Installs whatever is missing, builds in Release and runs the show in a window.
# Without a display it renders into out/ instead: a one-minute MP4 with its sound
# (the words, the objects and the scrollers, the next scene taken every 20 seconds),
# a PNG with a frame of each of the five scenes, and out/README.txt saying what each
# file is.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/usage.sh
script_no_options "$@"
source scripts/deps.sh
configure_build  # the same tree and options as scripts/test.sh
cmake --build "$BUILD_DIR" -j"$(nproc)" --target velk7130 velk7130w velk7130-capture >/dev/null

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$BUILD_DIR/velk7130w" "$@"
fi

echo "No display (neither DISPLAY nor WAYLAND_DISPLAY is set): rendering into out/ instead."
capture="$BUILD_DIR/velk7130-capture"
mkdir -p out
video=out/velk7130.mp4
sheet=out/velk7130-scenes.png
# Space at 20 and 40 seconds: a minute of the three scenes of the cycle.
"$capture" --quiet --seconds 60 --keys 500:space,1000:space --video "$video"

# One frame of each scene at twice the show's size, side by side: the words, the
# objects and the scrollers of one run (Space takes each to the next), the two rare
# scenes started straight away.
shots=$(mktemp -d)
trap 'rm -rf "$shots"' EXIT
"$capture" --quiet --scale 2 --frames 902 --keys 400:space,700:space --png "$shots/cycle" \
  --shots 300,600,900
"$capture" --quiet --scale 2 --frames 332 --scene stars --png "$shots/stars" --shots 330
"$capture" --quiet --scale 2 --frames 302 --scene curves --png "$shots/curves" --shots 300
ffmpeg -v error -nostdin -y -i "$shots/cycle/frame-000300.png" -i "$shots/cycle/frame-000600.png" \
  -i "$shots/cycle/frame-000900.png" -i "$shots/stars/frame-000330.png" \
  -i "$shots/curves/frame-000300.png" -filter_complex hstack=inputs=5 -frames:v 1 "$sheet"

cat >out/README.txt <<'EOF'
What scripts/run.sh rendered here, without a display:

velk7130.mp4         one minute of the show with its sound (H.264 and AAC, 1024 x 1024,
                     25 frames per second): the words, the objects and the scrollers,
                     the next scene taken every 20 seconds with Space. Any video player
                     or browser opens it.
velk7130-scenes.png  one frame of each of the five scenes at twice the show's size, left
                     to right: words, objects, scrollers, stars, curves.

build/velk7130-capture --help explains how to make others: longer videos, GIFs,
lossless Y4M, WAV sound, PNG frames, from any frame of the show.
EOF

echo "Wrote $video ($(du -h "$video" | cut -f1)), $sheet and out/README.txt:"
echo "  $(pwd)/out/"
