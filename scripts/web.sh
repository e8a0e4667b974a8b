#!/usr/bin/env bash
# The show in a web page. Installs what is missing, builds the site (the page, its
# scripts, velk7130.js, velk7130.wasm and its pictures) into build-web/site/, then:
#   scripts/web.sh               serves it on 127.0.0.1 until Ctrl-C, on the port that
#                                WEB_PORT names (default 8000): WEB_PORT=8080 scripts/web.sh
#   scripts/web.sh --build       only builds
#   scripts/web.sh --test        plays it in headless chromium and compares every checked
#                                frame and music loop with the capture tool's
#   scripts/web.sh --screenshot  as --test, and writes the page's picture to docs/web-page.png
#   scripts/web.sh --phone-shot FILE
#                                writes the page's picture on a phone to FILE (as
#                                scripts/docs.sh makes docs/web-phone.png)
#   scripts/web.sh --help        prints this
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/usage.sh

usage="usage: scripts/web.sh [--build | --test | --screenshot | --phone-shot FILE | --help] (serves on port \$WEB_PORT, default 8000)"
mode=${1:-serve}
case "$mode:$#" in
  --help:1 | -h:1) script_help ;;
  serve:0 | --build:1 | --test:1 | --screenshot:1 | --phone-shot:2) ;;
  *) echo "$usage" >&2; exit 2 ;;
esac
source scripts/deps.sh

configure_build
need_packages emscripten node-acorn python3
case "$mode" in --test | --screenshot | --phone-shot) need_packages chromium ;; esac
# Debian's emscripten finds its JavaScript optimizer's parser only through NODE_PATH.
acorn=$(dpkg -L node-acorn | awk '/\/acorn\/package\.json$/ && !found { print; found = 1 }')
export NODE_PATH=$(dirname "$(dirname "$acorn")")

jobs=$(nproc)
# The shared native tree renders the icon, and its capture tool is the test's reference.
cmake --build "$BUILD_DIR" -j"$jobs" --target velk7130-icon velk7130-capture >/dev/null
capture=$BUILD_DIR/velk7130-capture
mkdir -p build-web
"$BUILD_DIR/velk7130-icon" 64 build-web/icon.png
if ! emcmake cmake -S . -B build-web -DCMAKE_BUILD_TYPE=Release \
    -DVELK_WEB_ICON="$PWD/build-web/icon.png" >build-web/configure.log 2>&1; then
  cat build-web/configure.log >&2
  exit 1
fi
cmake --build build-web -j"$jobs" >/dev/null
site=build-web/site
echo "Built $site/ ($(du -sk "$site" | cut -f1) kB): host the folder on any static web server."

case "$mode" in
  --build) ;;
  --test)
    python3 web/browser_test.py --site "$site" --capture "$capture"
    python3 web/links_test.py --site "$site" --capture "$capture" ;;
  --screenshot)
    python3 web/browser_test.py --site "$site" --capture "$capture" \
      --screenshot docs/web-page.png ;;
  --phone-shot) python3 web/browser_test.py --site "$site" --capture "$capture" --phone-shot "$2" ;;
  serve)
    port=${WEB_PORT:-8000}
    echo "Serving the show at http://127.0.0.1:$port/ (Ctrl-C stops)"
    exec python3 -m http.server --bind 127.0.0.1 --directory "$site" "$port" ;;
esac
