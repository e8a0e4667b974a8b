# The storm stage of scripts/hardening.sh (a seeded storm of key presses), sourced by
# it: the helpers, builds and settings it uses are defined there.

storm_frames=50000
storm_events=10000

# Reads a key script and adds, to every fifth press, a second command key at the same
# frame, so that the storm also has two keys acting in one frame.
pairs() {
  python3 -c '
import sys
items = sys.stdin.read().strip().split(",")
toggles = ["g", "b", "m", "8", "r", "u", "i"]
out = []
for n, item in enumerate(items[:-1]):
    out.append(item)
    if n % 5 == 0:
        out.append(item.split(":")[0] + ":" + toggles[n // 5 % len(toggles)])
out.append(items[-1])
print(",".join(out))'
}

# both_keys_act CAPTURE: two keys at one frame both act, in that frame: the video is
# the same in either order (the switches commute), differs from either key alone and
# from the second key one frame later; the same toggle twice is no key at all.
both_keys_act() {
  local capture=$1
  video() { "$capture" --frames 160 ${1:+--keys "$1"} --video - --quiet | sha256sum | cut -c1-64; }
  local pair
  for pair in g:b m:8 b:8 g:m; do
    local a=${pair%:*} b=${pair#*:} both reversed
    both=$(video "100:$a,100:$b") && reversed=$(video "100:$b,100:$a") || return 1
    if [ "$both" != "$reversed" ] || [ "$both" = "$(video "100:$a")" ] ||
      [ "$both" = "$(video "100:$b")" ] || [ "$both" = "$(video "100:$a,101:$b")" ]; then
      echo "keys $a and $b at one frame did not both act in it"
      return 1
    fi
  done
  [ "$(video 100:g,100:g)" = "$(video "")" ] || { echo "g twice at one frame is not no key"; return 1; }
  echo "two keys at one frame: both act, in either order, for g+b, m+8, b+8, g+m"
}

# A seeded storm of presses of every key, command or not, with a second key at the
# frame of every fifth press, through a capture under the checkers and through the
# soak, which tells how the scenes went and what memory did.
stage_storm() {
  build_asan || return 1
  optimised gcc-O2 g++ -O2 || return 1
  local keys stats report
  keys=$(python3 scripts/keystorm.py --capture "$out/asan/velk7130-capture" --seed 7130 --events "$storm_events" --frames "$storm_frames") || return 1
  keys=$(pairs <<<"$keys")
  both_keys_act "$out/gcc-O2/velk7130-capture" || return 1
  stats=$("$out/asan/velk7130-capture" --frames "$storm_frames" --keys "$keys" --stats --quiet) || return 1
  echo "capture: $stats"
  report=$("$out/gcc-O2/velk7130-soak" --frames 100000000 --keys "$keys")
  local status=$?
  echo "$report"
  [ $status -eq 0 ] || return 1
  # Every scene of the cycle ran again and again and was still starting near the end.
  local total
  total=$(sed -n 's/^soak: [0-9]* scene runs, \([0-9]*\) frames.*/\1/p' <<<"$report")
  for scene in words objects scrollers; do
    local line runs last
    line=$(grep "^soak: scene $scene " <<<"$report")
    runs=$(awk '{print $4}' <<<"$line")
    last=$(awk '{print $NF}' <<<"$line")
    if [ "${runs:-0}" -lt 100 ] || [ "${last:--1}" -lt $((total * 9 / 10)) ]; then
      echo "the $scene scene stopped coming round: $line"
      return 1
    fi
  done
  local ran runs
  ran=$(grep '^soak: scene' <<<"$report" | awk '$4 > 0 {print $3}' | tr '\n' ' ')
  runs=$(sed -n 's/^soak: \([0-9]*\) scene runs.*/\1/p' <<<"$report")
  figures="$storm_events presses and $((storm_events / 5)) second keys at the same frames in $storm_frames frames: $runs scene runs of ${ran% }, exit 0, no growth; two keys at one frame both act"
}
