#!/usr/bin/env bash
# The show programs with no display to reach: one line and status 1 at once, unless
# the user asked for a driver; --help and --version answer without opening one.
# Arguments: the windowed and the full-screen program, the key help the build made
# from the key table.
set -u
windowed=$1
fullscreen=$2
keyhelp=$3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
chmod 700 "$scratch"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Runs the program with no driver asked for and the given display variables;
# expects status 1 and exactly the one line on standard error.
expect_refusal() {
  local program=$1 line=$2 status
  shift 2
  env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER XDG_RUNTIME_DIR="$scratch" \
    SDL_AUDIODRIVER=dummy "$@" timeout 10 "$program" >"$scratch/out" 2>"$scratch/err"
  status=$?
  [ "$status" -eq 1 ] || fail "$program $*: status $status, expected 1"
  [ "$(cat "$scratch/err")" = "$line" ] || fail "$program $*: stderr was: $(cat "$scratch/err")"
  [ ! -s "$scratch/out" ] || fail "$program $*: wrote to standard output"
}

unset_line="velk7130: cannot start: no display (DISPLAY and WAYLAND_DISPLAY are not set)"
for program in "$windowed" "$fullscreen"; do
  expect_refusal "$program" "$unset_line"
  expect_refusal "$program" "$unset_line" DISPLAY= WAYLAND_DISPLAY= SDL_VIDEODRIVER=
  # XDG_RUNTIME_DIR not a path: SDL's guess at a Wayland display stays quiet.
  expect_refusal "$program" "$unset_line" XDG_RUNTIME_DIR=
done

# --help and --version: status 0, the answer on standard output and nothing else, with
# no display and with one named that cannot be reached (so none was opened). The
# help holds every line of the key table's help and the variables the program reads;
# an argument of a desktop launcher is no option and changes nothing.
for program in "$windowed" "$fullscreen"; do
  name=$(basename "$program")
  for display in "" :7130; do
    env -u DISPLAY -u WAYLAND_DISPLAY ${display:+DISPLAY=$display} SDL_AUDIODRIVER=dummy \
      timeout 10 "$program" --help >"$scratch/out" 2>"$scratch/err"
    status=$?
    [ $status -eq 0 ] || fail "$name --help (DISPLAY=$display): status $status: $(cat "$scratch/err")"
    [ ! -s "$scratch/err" ] || fail "$name --help (DISPLAY=$display): stderr was: $(cat "$scratch/err")"
    head -n 1 "$scratch/out" | grep -q "^Usage: $name " || fail "$name --help: no usage line"
    while IFS= read -r line; do
      grep -qxF -- "$line" "$scratch/out" || fail "$name --help lacks the key help line: $line"
    done <"$keyhelp"
    for variable in SDL_VIDEODRIVER SDL_AUDIODRIVER SDL12COMPAT_WINDOW_SCALING; do
      grep -q "$variable" "$scratch/out" || fail "$name --help does not name $variable"
    done
    env -u DISPLAY -u WAYLAND_DISPLAY ${display:+DISPLAY=$display} \
      timeout 10 "$program" --version >"$scratch/out" 2>"$scratch/err"
    status=$?
    [ $status -eq 0 ] && [ ! -s "$scratch/err" ] &&
      grep -qx "velk7130w\? [0-9]*\.[0-9]*\.[0-9]*" "$scratch/out" ||
      fail "$name --version (DISPLAY=$display): status $status, said: $(cat "$scratch/out" "$scratch/err")"
  done
  env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER XDG_RUNTIME_DIR="$scratch" \
    SDL_AUDIODRIVER=dummy timeout 10 "$program" --fullscreen /tmp/a.png >/dev/null 2>"$scratch/err"
  status=$?
  [ $status -eq 1 ] && [ "$(cat "$scratch/err")" = "$unset_line" ] ||
    fail "$name with a launcher's arguments: status $status, said: $(cat "$scratch/err")"
done
expect_refusal "$windowed" \
  "velk7130: cannot start: no display (cannot reach DISPLAY=:7130, WAYLAND_DISPLAY=)" DISPLAY=:7130

# A driver asked for by name is the user's choice: the show runs on it until told to
# quit, then fades out and exits 0.
env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
  XDG_RUNTIME_DIR="$scratch" timeout -s KILL 15 "$windowed" >"$scratch/out" 2>"$scratch/err" &
show=$!
sleep 1
if kill -0 "$show" 2>/dev/null; then
  kill -TERM "$show"  # timeout passes it on to the show
  wait "$show"
  status=$?
  [ "$status" -eq 0 ] || fail "SDL_VIDEODRIVER=dummy: status $status after SIGTERM, expected 0"
else
  wait "$show"
  fail "SDL_VIDEODRIVER=dummy: the show stopped by itself with status $?: $(cat "$scratch/err")"
fi
[ ! -s "$scratch/err" ] || fail "SDL_VIDEODRIVER=dummy: stderr was: $(cat "$scratch/err")"

[ "$failures" -eq 0 ] && echo "PASS" || exit 1
