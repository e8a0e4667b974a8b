# The soak stage of scripts/hardening.sh (hours of show time soaked), sourced by it: the
# helpers, builds and settings it uses are defined there.

stage_soak() {
  optimised gcc-O2 g++ -O2 || return 1
  "$out/gcc-O2/velk7130-soak" --hours "$soak_hours" --rare 2 || return 1
  local log="$out/logs/soak.log"
  figures="$(grep -o '[0-9]* scene runs, [0-9]* frames, [0-9.]* hours of show time' "$log");"
  figures+=" $(grep -o 'rss rose [0-9-]* kB after warming up' "$log");"
  figures+=" $(grep -o 'at most [0-9]* blocks' "$log") allocated a frame"
}
