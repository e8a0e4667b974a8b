#!/usr/bin/env bash
# A configure without GoogleTest (as on a machine without libgtest-dev) succeeds,
# says in one line that the tests are off and which package turns them on, and
# still makes the programs' targets. Arguments: the source tree and cmake.
set -u
source_dir=$1
cmake=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

"$cmake" -S "$source_dir" -B "$scratch/build" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON >"$scratch/out" 2>"$scratch/err"
status=$?
[ $status -eq 0 ] || fail "configure: status $status: $(tail -n 5 "$scratch/err")"
[ "$(wc -l <"$scratch/err")" -eq 1 ] || fail "configure said more or less than one line: $(cat "$scratch/err")"
grep -q "tests are off.*libgtest-dev" "$scratch/err" || fail "no line naming libgtest-dev: $(cat "$scratch/err")"
"$cmake" --build "$scratch/build" --target help >"$scratch/targets" 2>&1
for program in velk7130 velk7130w velk7130-capture velk7130-sheet; do
  grep -q "\\.\\.\\. $program\$" "$scratch/targets" || fail "no target $program"
done
! grep -q "_test\$" "$scratch/targets" || fail "a test suite is still a target"

[ "$failures" -eq 0 ] && echo "PASS" || exit 1
