#!/usr/bin/env bash
# Sourced by the stages that check a build that ships against the native one: the
# reference capture (a scene skipped and every effect key pressed once, 6000 frames
# with video and sound), and its hash from a given way of starting the capture tool.

REFERENCE_ARGS=(--frames 6000 --keys 1500:g,2500:b,3000:space,4000:m,4500:8)

# reference_hash COMMAND...: prints "VIDEO-SHA256 WAV-SHA256" of the reference capture
# made by COMMAND (the capture tool, or an emulator and the tool); fails with a line
# when the capture fails. The video goes through a pipe, so no 590 MB file is written.
reference_hash() {
  local wav video sound
  wav=$(mktemp)
  if ! video=$("$@" "${REFERENCE_ARGS[@]}" --quiet --video - --wav "$wav" | sha256sum); then
    echo "reference capture failed: $*" >&2
    rm -f "$wav"
    return 1
  fi
  sound=$(sha256sum <"$wav")
  rm -f "$wav"
  echo "${video%% *} ${sound%% *}"
}

# native_reference_hash: the reference capture's hash from the plain native build in
# BUILD_DIR (brought up to date first).
native_reference_hash() {
  configure_build >&2
  cmake --build "$BUILD_DIR" -j"$(nproc)" --target velk7130-capture >/dev/null
  reference_hash "$BUILD_DIR/velk7130-capture"
}

# same_reference NAME HASH NATIVE: one line saying whether the build's hash is the
# native one; fails when it is not.
same_reference() {
  if [ "$2" = "$3" ]; then
    echo "$1: the reference capture hashes as the native build's (video ${2:0:16}, sound ${2:65:16})"
  else
    echo "$1: FAILED: the reference capture hashes $2, the native build's $3" >&2
    return 1
  fi
}

# Run rather than sourced, it answers --help only.
if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  source "$(dirname "$0")/usage.sh"
  script_no_options "$@"
fi
