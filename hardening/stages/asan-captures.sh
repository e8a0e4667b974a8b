# The asan-captures stage of scripts/hardening.sh (whole captures under the checkers),
# sourced by it: the helpers, builds and settings it uses are defined there.

# One full natural cycle (words 1001, objects 1501, scrollers 1000 frames and the
# start of the next) with video and sound, then each rare scene through --scene.
stage_asan_captures() {
  build_asan || return 1
  local capture="$out/asan/velk7130-capture" dir="$out/captures"
  mkdir -p "$dir"
  # The video goes through a pipe: a whole cycle of it would take 2.8 GB of disk.
  rm -f "$dir/cycle.y4m" && mkfifo "$dir/cycle.y4m" || return 1
  cat "$dir/cycle.y4m" >/dev/null &
  local reader=$!
  if ! "$capture" --frames 3600 --video "$dir/cycle.y4m" --wav "$dir/cycle.wav" --stats --quiet; then
    kill "$reader" 2>/dev/null
    return 1
  fi
  wait "$reader"
  "$capture" --scene stars --frames 1100 --stats --quiet || return 1
  "$capture" --scene curves --frames 1100 --stats --quiet || return 1
  rm -f "$dir/cycle.y4m" "$dir/cycle.wav"
  figures="cycle 3600 frames with video and sound, stars and curves 1100 frames each"
}
