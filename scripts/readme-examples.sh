#!/usr/bin/env bash
# Runs every capture command of the README's "Making a video and screenshots" section
# as written, with --seconds shortened to 2, each in a scratch directory, and fails
# unless each exits 0 and leaves a file that is not empty. CI runs it, so that the
# README's commands keep working.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/usage.sh
script_no_options "$@"
source scripts/deps.sh

configure_build
cmake --build "$BUILD_DIR" -j"$(nproc)" --target velk7130-capture >/dev/null
capture="$(pwd)/$BUILD_DIR/velk7130-capture"

# The section's command lines: from its heading to the next one, those that start
# with the capture tool.
mapfile -t commands < <(sed -n '/^## Making a video and screenshots/,/^## /p' README.md |
                        grep '^build/velk7130-capture ')
if [ ${#commands[@]} -eq 0 ]; then
  echo "readme-examples: no capture command found in README.md" >&2
  exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
for command in "${commands[@]}"; do
  short=$(sed -E 's/--seconds [0-9.]+/--seconds 2/g' <<<"$command")
  run="${short/#build\/velk7130-capture/\"$capture\"}"
  dir=$(mktemp -d -p "$work")
  if ! (cd "$dir" && bash -o pipefail -c "$run" >"$dir.log" 2>&1); then
    echo "readme-examples: FAILED: $short" >&2
    sed 's/^/  /' "$dir.log" >&2
    failed=1
  elif [ -z "$(find "$dir" -type f -size +0)" ]; then
    echo "readme-examples: FAILED (no file made): $short" >&2
    failed=1
  else
    echo "readme-examples: ok: $short"
  fi
done
[ "$failed" = 0 ] && echo "readme-examples: all ${#commands[@]} capture commands of the README ran"
exit "$failed"
