#!/usr/bin/env bash
# The tests. Installs whatever is missing, builds, and runs every CTest suite; the
# exit status is non-zero on any failure, and when no test ran at all.
#   scripts/test.sh          the quick form, for every change (about a minute from
#                            nothing on 2 cores, seconds when the build is current)
#   scripts/test.sh --full   then every stage of FULL_STAGES: the hardening stages, the
#                            portable and the arm64 builds, the pictures in docs/, the
#                            README's capture commands, the Debian package check and
#                            the page in headless chromium (what CI runs)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
source scripts/usage.sh

script_flag --full "$@"
full=$script_flagged

# The stages --full adds, in this order, each a command run from the top of the
# tree; a stage that fails fails the run, after the others have run.
FULL_STAGES=(
  "bash scripts/hardening.sh"
  "bash scripts/portable.sh"
  "bash scripts/cross.sh"
  "bash scripts/docs.sh --check"
  "bash scripts/readme-examples.sh"
  "bash scripts/package.sh --check"
  "bash scripts/web.sh --test"
)

configure_build
jobs=$(nproc)
cmake --build "$BUILD_DIR" -j"$jobs" >/dev/null
ctest --test-dir "$BUILD_DIR" --output-on-failure --no-tests=error --no-label-summary -j"$jobs"
[ "$full" = 1 ] || exit 0

failed=()
for stage in "${FULL_STAGES[@]}"; do
  echo "== $stage"
  start=$SECONDS
  if $stage; then
    echo "== PASS $stage ($((SECONDS - start)) s)"
  else
    echo "== FAIL $stage ($((SECONDS - start)) s)"
    failed+=("$stage")
  fi
done
if [ ${#failed[@]} -ne 0 ]; then
  printf 'test.sh --full: failed: %s\n' "${failed[@]}"
  exit 1
fi
echo "test.sh --full: every stage passed"
