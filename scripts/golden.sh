#!/usr/bin/env bash
# Checks the show's output against the hashes in tests/golden/; with --update,
# writes the values of the current build there instead. Run --update only for a
# deliberate change of the show, and say in the commit why its output changed.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
source scripts/usage.sh

script_flag --update "$@"
update=$script_flagged

configure_build
cmake --build "$BUILD_DIR" -j"$(nproc)" --target golden_test >/dev/null
VELK_GOLDEN_UPDATE=$update "$BUILD_DIR/tests/golden_test"
if [ "$update" = 1 ]; then
  echo "Updated tests/golden/; git diff tests/golden shows what changed."
fi
