#!/usr/bin/env bash
# The portable build: every module with only its plain forms (-DVELK_NO_SSE2, as a
# build for a processor without SSE2 takes them), checked by the image, vector,
# golden and capture suites and by the reference capture, whose hash must be the
# native build's. CI runs it (scripts/test.sh --full).
#   PORTABLE_DIR=DIR   the build tree (default build-portable)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/usage.sh
script_no_options "$@"
source scripts/deps.sh
source scripts/reference.sh

dir=${PORTABLE_DIR:-build-portable}
suites=(img_test imgfx_test vector_test golden_test capture_test)
jobs=$(nproc)

native=$(native_reference_hash)
need_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DVELK_BUILD_TESTS=ON \
  -DCMAKE_CXX_FLAGS=-DVELK_NO_SSE2 >/dev/null
cmake --build "$dir" -j"$jobs" --target "${suites[@]}" velk7130-capture >/dev/null
labels=$(IFS='|'; echo "^(${suites[*]})\$")
ctest --test-dir "$dir" --output-on-failure --no-tests=error -j"$jobs" -L "$labels"
portable=$(reference_hash "$dir/velk7130-capture")
same_reference portable "$portable" "$native"
