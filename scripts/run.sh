#!/usr/bin/env bash
# Installs whatever is missing, builds in Release and runs the show in a window.
# Without a display it renders a 20-second capture into out/ instead.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
configure_build  # the same tree and options as scripts/test.sh
cmake --build "$BUILD_DIR" -j"$(nproc)" --target velk7130 velk7130w velk7130-capture >/dev/null

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display (neither DISPLAY nor WAYLAND_DISPLAY is set): rendering 20 seconds into out/ instead."
  mkdir -p out/png
  build/velk7130-capture --seconds 20 --video out/velk7130.y4m --wav out/velk7130.wav \
    --png out/png --every 100
  echo "Wrote out/velk7130.y4m, out/velk7130.wav and out/png/."
  exit 0
fi
exec build/velk7130w "$@"
