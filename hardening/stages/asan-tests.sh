# The asan-tests stage of scripts/hardening.sh (every test suite under the address and
# undefined-behaviour checkers), sourced by it: the helpers, builds and settings it uses
# are defined there.

stage_asan_tests() {
  build_asan || return 1
  ctest --test-dir "$out/asan" -j"$jobs" --output-on-failure || return 1
  figures="$(ctest --test-dir "$out/asan" -N | sed -n 's/^Total Tests: //p') tests, address + undefined, leaks on"
}
