#!/usr/bin/env bash
# Installs whatever is missing, builds, and runs every test; non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
configure_build

jobs=$(nproc)
cmake --build "$BUILD_DIR" -j"$jobs" >/dev/null
ctest --test-dir "$BUILD_DIR" --output-on-failure --no-tests=error -j"$jobs"
[ "${VELK_HARDENING:-1}" = 0 ] || bash scripts/hardening.sh  # VELK_HARDENING=0 skips it
