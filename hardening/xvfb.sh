# The virtual screen and the timing that the display and signals stages of
# scripts/hardening.sh share, sourced by it.

# with_xvfb COMMAND...: runs the command with DISPLAY set to a fresh virtual screen,
# XVFB_SCREEN (default 640x480x24) in size and depth, with no window manager.
with_xvfb() {
  local fifo="$out/xvfb.display" number xvfb status
  rm -f "$fifo" && mkfifo "$fifo" || return 1
  Xvfb -displayfd 3 -screen 0 "${XVFB_SCREEN:-640x480x24}" -nolisten tcp 3>"$fifo" 2>/dev/null &
  xvfb=$!
  read -r number <"$fifo"
  rm -f "$fifo"
  DISPLAY=":$number" XVFB_PID=$xvfb "$@"
  status=$?
  kill "$xvfb" 2>/dev/null
  wait "$xvfb" 2>/dev/null
  return $status
}

# milliseconds: the clock in milliseconds.
milliseconds() { echo $(($(date +%s%N) / 1000000)); }

# await_exit PID: waits up to three seconds for the process, then kills it; leaves its
# exit status in $status and the milliseconds it took in $waited.
await_exit() {
  local start
  start=$(milliseconds)
  for _ in $(seq 150); do kill -0 "$1" 2>/dev/null || break; sleep 0.02; done
  kill -KILL "$1" 2>/dev/null
  wait "$1"
  status=$?
  waited=$(($(milliseconds) - start))
}
