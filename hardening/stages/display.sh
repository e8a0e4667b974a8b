# The display stage of scripts/hardening.sh (the display lost), sourced by it: the
# helpers, builds and settings it uses are defined there.

# lose_display PROGRAM HOW: starts the program on the virtual screen, then kills the
# screen (server), the program's connection (window: the window's client killed) or
# its window (closed: destroyed under it); it must be gone within a second with status
# 1 and the one line.
lose_display() {
  local program=$1 how=$2 log="$out/display.out" pid status waited
  SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy "$program" >"$log" 2>&1 &
  pid=$!
  for _ in $(seq 50); do
    xdotool search --name VELK7130 >/dev/null 2>&1 && break
    sleep 0.1
  done
  sleep 0.5
  case $how in
    server) kill "$XVFB_PID" ;;
    window) xdotool search --name VELK7130 windowkill ;;
    closed) xdotool search --name VELK7130 windowclose ;;
  esac
  await_exit "$pid"
  echo "$(basename "$program"), $how lost: status $status after $waited ms: $(cat "$log")"
  [ $status -eq 1 ] && [ $waited -lt 1000 ] && [ "$(cat "$log")" = "velk7130: lost the display" ]
}

# The display lost under each program, by the server's end and by a killed window.
stage_display() {
  optimised gcc-O2 g++ -O2 || return 1
  local program how slowest=0 line
  for program in velk7130 velk7130w; do
    for how in server window closed; do
      line=$(with_xvfb lose_display "$out/gcc-O2/$program" "$how") || { echo "$line"; return 1; }
      echo "$line"
      line=${line##* after }
      [ "${line%% ms*}" -gt $slowest ] && slowest=${line%% ms*}
    done
  done
  figures="velk7130 and velk7130w, X server killed, window killed and window destroyed: status 1 and 'velk7130: lost the display' within $slowest ms"
}
