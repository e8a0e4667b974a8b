# The determinism stage of scripts/hardening.sh (the same capture from every compiler),
# sourced by it: the helpers, builds and settings it uses are defined there.

determinism_frames=4000
determinism_keys="100:g,300:b,500:space,900:m,1500:8,2000:space,2600:6,3000:5,3500:r"

# hash_capture BINARY NAME: the video and sound of the fixed script, hashed.
hash_capture() {
  local dir="$out/determinism"
  mkdir -p "$dir"
  rm -f "$dir/$2.y4m" && mkfifo "$dir/$2.y4m" || return 1
  sha256sum <"$dir/$2.y4m" >"$dir/$2.video" &
  local reader=$!
  if ! "$1" --frames "$determinism_frames" --keys "$determinism_keys" --video "$dir/$2.y4m" \
    --wav "$dir/$2.wav" --quiet; then
    kill "$reader" 2>/dev/null
    return 1
  fi
  wait "$reader"
  echo "$2 $(cut -d' ' -f1 "$dir/$2.video") $(sha256sum <"$dir/$2.wav" | cut -d' ' -f1)"
  rm -f "$dir/$2.y4m" "$dir/$2.wav"
}

# The same capture from g++ and clang++, optimised and not, and under the checkers.
stage_determinism() {
  local variants=("gcc-O2 g++ -O2" "clang-O0 clang++ -O0")
  [ "${HARDENING_FULL:-0}" = 1 ] && variants+=("gcc-O0 g++ -O0" "clang-O2 clang++ -O2")
  local lines=() names=() variant line
  for variant in "${variants[@]}"; do
    set -- $variant
    optimised "$1" "$2" "$3" || return 1
    line=$(hash_capture "$out/$1/velk7130-capture" "$1") || return 1
    lines+=("$line")
    names+=("$1")
  done
  build_asan || return 1
  line=$(hash_capture "$out/asan/velk7130-capture" asan-ubsan) || return 1
  lines+=("$line")
  names+=(asan-ubsan)
  printf '%s\n' "${lines[@]}"
  local distinct video sound
  distinct=$(printf '%s\n' "${lines[@]}" | cut -d' ' -f2- | sort -u | wc -l)
  read -r _ video sound <<<"${lines[0]}"
  figures="${names[*]}: video ${video:0:16}, sound ${sound:0:16}"
  [ "$distinct" -eq 1 ] || { figures="the hashes differ between ${names[*]}"; return 1; }
}
