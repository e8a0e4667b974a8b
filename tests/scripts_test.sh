#!/usr/bin/env bash
# Every script in scripts/ answers --help with its header comment (a Python script
# with its doc string) and status 0, and refuses an option it does not take with one
# line on standard error and status 2. Both before the script does anything: the
# programs a script would install or build with are stand-ins on PATH that leave a
# mark when called. Argument: the scripts' folder.
set -u
folder=$(cd "$1" && pwd) || exit 1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

mkdir "$scratch/bin"
for tool in apt-get sudo dpkg cmake ctest make gmake g++ c++ clang++ emcc ffmpeg lintian \
  Xvfb xdotool chromium node qemu-aarch64; do
  printf '#!/bin/sh\necho "%s $*" >>"%s/called"\nexit 1\n' "$tool" "$scratch" >"$scratch/bin/$tool"
  chmod +x "$scratch/bin/$tool"
done

# The header as the script's reader sees it: the comment lines after the "#!" line,
# up to the first line that is not one, without "# ".
header() {
  local line first=1
  while IFS= read -r line; do
    if [ $first -eq 1 ] && [ "${line:0:2}" = "#!" ]; then first=0; continue; fi
    first=0
    case "$line" in
      "#") echo ;;
      "# "*) echo "${line:2}" ;;
      "#"*) echo "${line:1}" ;;
      *) break ;;
    esac
  done <"$1"
}

# run SCRIPT ARGUMENT: runs it from a scratch folder with the stand-ins first on PATH.
run() {
  (cd "$scratch" && PATH="$scratch/bin:$PATH" timeout 20 "$1" "$2" >"$scratch/out" 2>"$scratch/err")
}

count=0
for script in "$folder"/*.sh "$folder"/*.py; do
  name=$(basename "$script")
  [ -x "$script" ] || { fail "$name is not executable"; continue; }
  count=$((count + 1))
  rm -f "$scratch/called"
  run "$script" --help
  status=$?
  [ $status -eq 0 ] || fail "$name --help: status $status"
  [ ! -s "$scratch/err" ] || fail "$name --help wrote to standard error: $(head -n 3 "$scratch/err")"
  case "$name" in
    *.sh)
      [ -n "$(header "$script")" ] || fail "$name has no header comment"
      [ "$(cat "$scratch/out")" = "$(header "$script")" ] ||
        fail "$name --help is not its header comment: $(head -n 3 "$scratch/out")"
      ;;
    *.py)
      doc=$(sed -n '2s/^"""//p' "$script")
      [ -n "$doc" ] && grep -qF -- "$doc" "$scratch/out" ||
        fail "$name --help does not print its doc string: $(head -n 3 "$scratch/out")"
      ;;
  esac
  run "$script" --no-such-option
  status=$?
  [ $status -eq 2 ] || fail "$name --no-such-option: status $status, expected 2"
  [ "$(wc -l <"$scratch/err")" -eq 1 ] || fail "$name --no-such-option: not one line: $(head -n 3 "$scratch/err")"
  [ ! -s "$scratch/out" ] || fail "$name --no-such-option wrote to standard output"
  [ ! -e "$scratch/called" ] || fail "$name ran $(head -n 1 "$scratch/called") before reading its options"
done
[ $count -ge 10 ] || fail "only $count scripts found in $folder"

[ "$failures" -eq 0 ] && echo "PASS: $count scripts" || exit 1
