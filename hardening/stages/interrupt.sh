# The interrupt stage of scripts/hardening.sh (captures ended by a signal), sourced by
# it: the helpers, builds and settings it uses are defined there.

# Captures under the checkers stopped by SIGINT, SIGTERM or SIGHUP at a random moment:
# each exits 128 + the signal and leaves every file valid up to the frame reached.
stage_interrupt() {
  build_asan || return 1
  local dir="$out/interrupt" signals=(INT TERM HUP) numbers=(2 15 1) reached=()
  RANDOM=7130
  for trial in $(seq 20); do
    local pick=$((RANDOM % 3)) delay
    delay=$(printf '0.%03d' $((100 + RANDOM % 900)))
    rm -rf "$dir" && mkdir -p "$dir" || return 1
    # env: a background command of a shell without job control has SIGINT ignored,
    # which the capture keeps.
    (cd "$dir" && exec env --default-signal "$out/asan/velk7130-capture" --frames 1000000 --quiet --video v.y4m \
      --wav a.wav --png shots --every 25 2>err.txt) &
    local capture=$! status=0
    sleep "$delay"
    kill -"${signals[$pick]}" "$capture"
    wait "$capture" || status=$?
    if [ "$status" -ne $((128 + numbers[pick])) ]; then
      echo "trial $trial: SIG${signals[$pick]} after $delay s gave status $status"
      cat "$dir/err.txt"
      return 1
    fi
    local frames
    frames=$(python3 scripts/capturecheck.py "$dir" "${signals[$pick]}" 25 256 256) || return 1
    reached+=("$frames")
    echo "trial $trial: SIG${signals[$pick]} after $delay s: valid files of $frames frames"
  done
  rm -rf "$dir"
  local sorted
  sorted=$(printf '%s\n' "${reached[@]}" | sort -n)
  figures="20 captures stopped at frames $(head -n 1 <<<"$sorted") to $(tail -n 1 <<<"$sorted"):"
  figures+=" status 128 + the signal, Y4M, WAV and PNGs whole up to the frame reached"
}
