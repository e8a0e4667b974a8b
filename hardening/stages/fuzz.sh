# The fuzz stage of scripts/hardening.sh (the shape text fuzzer), sourced by it: the
# helpers, builds and settings it uses are defined there.

stage_fuzz() {
  local dir="$out/fuzz"
  CXX=clang++ cmake -S fuzz -B "$dir" >/dev/null && build "$dir" || return 1
  mkdir -p "$dir/work"
  ASAN_OPTIONS="detect_leaks=1:halt_on_error=1" "$dir/shapetext_fuzz" -dict=fuzz/shapetext.dict \
    -max_total_time="$fuzz_seconds" -print_final_stats=1 -artifact_prefix="$dir/" \
    "$dir/work" fuzz/corpus "$dir/seeds" || return 1
  local runs coverage
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$out/logs/fuzz.log")
  coverage=$(grep -o 'cov: [0-9]* ft: [0-9]* corp: [0-9]*' "$out/logs/fuzz.log" | tail -n 1)
  figures="$runs inputs in $fuzz_seconds s, $coverage inputs"
}
