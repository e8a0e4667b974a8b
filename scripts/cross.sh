#!/usr/bin/env bash
# The arm64 build: cross-compiled with Debian's cross compilers against the arm64
# libraries (multiarch), every CTest suite run under qemu-user (the toolchain file
# cmake/aarch64-linux-gnu.cmake makes qemu the emulator of CTest, of the build's
# own steps and of the tests that start the programs), and the reference capture
# made by the arm64 capture tool, whose hash must be the native build's. CI runs
# it (scripts/test.sh --full).
#   CROSS_DIR=DIR       the build tree (default build-arm64)
#   CROSS_SKIP="A B"    suites (CTest labels) to leave out, for a slower machine
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/usage.sh
script_no_options "$@"
source scripts/deps.sh
source scripts/reference.sh

dir=${CROSS_DIR:-build-arm64}
jobs=$(nproc)

native=$(native_reference_hash)
add_architecture arm64
need_packages crossbuild-essential-arm64 qemu-user "$(sdl_package):arm64" libpng-dev:arm64 \
  zlib1g-dev:arm64 libgtest-dev:arm64 libstdc++6:arm64
cmake -S . -B "$dir" -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake \
  -DCMAKE_BUILD_TYPE=Release -DVELK_BUILD_TESTS=ON >/dev/null
cmake --build "$dir" -j"$jobs" >/dev/null
# The capture tool must be an arm64 program, so that what follows runs under qemu.
if ! readelf -h "$dir/velk7130-capture" | grep -q 'Machine:.*AArch64'; then
  echo "cross: FAILED: $dir/velk7130-capture is not an arm64 program" >&2
  exit 1
fi
skip=()
if [ -n "${CROSS_SKIP:-}" ]; then
  skip=(-LE "^($(tr ' ' '|' <<<"$CROSS_SKIP"))\$")
  echo "cross: leaving out $CROSS_SKIP"
fi
ctest --test-dir "$dir" --output-on-failure --no-tests=error -j"$jobs" "${skip[@]}"
arm64=$(reference_hash qemu-aarch64 "$dir/velk7130-capture")
same_reference arm64 "$arm64" "$native"
