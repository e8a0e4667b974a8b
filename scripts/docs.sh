#!/usr/bin/env bash
# Makes every picture in docs/ from the commands below, so that the README shows
# frames the show really draws:
#   scripts/docs.sh           rewrite the pictures in docs/
#   scripts/docs.sh --check   make them in a scratch directory and fail unless
#                             docs/ holds exactly those bytes (CI runs this)
# The pictures change whenever the show does: after a deliberate change of the show
# (a scene, the scroll text, the word list, the font) run scripts/docs.sh and commit
# docs/ with the change. The page on a phone (docs/web-phone.png) is made here too, by
# the browser build in headless chromium; the desktop screenshot (docs/web-page.png,
# scripts/web.sh --screenshot) is made by hand and not checked. The PNG bytes depend on
# libpng and zlib, and the phone's on chromium and its fonts, so the check holds on the
# Debian release the project builds on.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
source scripts/usage.sh

script_flag --check "$@"
check=$script_flagged

configure_build
cmake --build "$BUILD_DIR" -j"$(nproc)" --target velk7130-capture velk7130-sheet >/dev/null
capture="$BUILD_DIR/velk7130-capture"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# shoot NAME FRAME [capture options...]: output frame FRAME at twice the size, as
# NAME.png. The capture runs one frame past the shot, because its last frame is the
# end of the closing fade.
shoot() {
  local name=$1 frame=$2
  shift 2
  "$capture" --quiet --scale 2 --frames $((frame + 2)) --png "$work/$name" --shots "$frame" "$@"
  mv "$work/$name/$(printf 'frame-%06d.png' "$frame")" "$work/$name.png"
  rmdir "$work/$name"
}

# The natural cycle from the start: words (frames 0 to 1000), objects (1001 to
# 2501), then scrollers for 1000 frames; every scrollers run draws its own glyph
# scale and tilt. The third run (from frame 9506) writes at scale 2, the fifth
# (from 16510) at scale 4, tilted.
shoot words 700
shoot objects 1700
shoot objects-glow-blur 1700 --keys 1100:g,1101:b
shoot scrollers 10166
shoot scrollers-tilted 16684
# The rare scenes straight away.
shoot stars 330 --scene stars
shoot curves 300 --scene curves
shoot curves-radials 650 --scene curves --keys 1:r
"$BUILD_DIR/velk7130-sheet" "$work/sheet.png"
# The page on a phone held upright, its control strip shown.
bash scripts/web.sh --phone-shot "$work/web-phone.png" >/dev/null

if [ "$check" = 0 ]; then
  cp "$work"/*.png docs/
  echo "docs.sh: wrote $(ls "$work" | wc -l) pictures into docs/"
  exit 0
fi

status=0
for made in "$work"/*.png; do
  name=$(basename "$made")
  if ! cmp -s "$made" "docs/$name"; then
    echo "docs.sh: docs/$name is not what the script makes" >&2
    status=1
  fi
done
for kept in docs/*.png; do
  name=$(basename "$kept")
  case "$name" in web-page.png) continue ;; esac
  if [ ! -e "$work/$name" ]; then
    echo "docs.sh: docs/$name is made by no command of the script" >&2
    status=1
  fi
done
[ "$status" = 0 ] && echo "docs.sh: the $(ls "$work" | wc -l) pictures in docs/ are what the script makes"
[ "$status" = 0 ] || echo "docs.sh: run scripts/docs.sh and commit docs/" >&2
exit "$status"
