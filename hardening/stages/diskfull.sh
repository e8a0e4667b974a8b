# The diskfull stage of scripts/hardening.sh (the disk filling under the encoder),
# sourced by it: the helpers, builds and settings it uses are defined there.
source hardening/faults.sh

# fill_to DIR FREE: leaves FREE bytes free on DIR's file system, filling the rest
# (with a file-size limit in place of a small disk, nothing to fill).
fill_to() {
  rm -f "$1"/*
  [ "$limit" = 1 ] && return 0
  local avail
  avail=$(df --output=avail -B1 "$1" | tail -n 1 | tr -d ' ')
  [ "$avail" -gt "$2" ] && fallocate -l $((avail - $2)) "$1/filler"
  return 0
}

# diskfull_run KIND ARGS FRAMES FREE: one capture with FREE bytes left; a status 0
# must come with a whole file, a failure with one line and no file.
diskfull_run() {
  local file="$fs/v.$1" args=$2 frames=$3 free=$4 err="$dir/err.txt"
  fill_to "$fs" "$free"
  local status=0 blocks=unlimited
  [ "$limit" = 1 ] && blocks=$((free / 1024))
  # The messages go through a pipe, which no file-size limit stops.
  (ulimit -f "$blocks" && exec taskset -c 0,1 "$capture" --quiet --frames "$frames" $args \
    --video "$file" 2>&1) | cat >"$err"
  status=${PIPESTATUS[0]}
  runs=$((runs + 1))
  if [ $status -eq 0 ]; then
    whole_video "$file" "$frames" || { echo "FALSE SUCCESS: $1 $args $frames frames, $free free"; return 1; }
    whole=$((whole + 1))
  elif [ $status -eq 1 ]; then
    [ -e "$file" ] && { echo "LEFT A FILE: $1 $args, $free free: $(cat "$err")"; return 1; }
    # ffmpeg's own lines come first; the capture's is one.
    [ "$(grep -c '^velk7130-capture:' "$err")" = 1 ] || { echo "NOT ONE LINE: $1 $args, $free free:"; cat "$err"; return 1; }
    grep -q 'velk7130-capture: cannot write' "$err" || { cat "$err"; return 1; }
    refused=$((refused + 1))
  else
    echo "STATUS $status: $1 $args, $free free:"; cat "$err"; return 1
  fi
  echo "$1 $args, $frames frames, $free bytes free: status $status"
}

# Each kind, with and without sound, with the disk full from the start, after its
# header, part way, near the end (while the index or trailer is written) and not
# full: every exit 0 has a file ffprobe reads whole.
stage_diskfull() {
  fault_build || return 1
  dir="$out/diskfull"
  fs="$dir/fs"
  mkdir -p "$fs" || return 1
  mountpoint -q "$fs" && umount "$fs"
  # A small tmpfs fills as a disk does; where mounting is not allowed, a file-size
  # limit stops the writes at the same sizes (ffmpeg then meets SIGXFSZ).
  local limit=0 medium="a 32 MB tmpfs filled to leave"
  if ! mount -t tmpfs -o size=32m tmpfs "$fs" 2>/dev/null; then
    echo "mounting a tmpfs is not allowed here: a file-size limit stands in for the full disk"
    limit=1 medium="a file-size limit of"
  fi
  local runs=0 whole=0 refused=0 ok=0 config kind args size free
  RANDOM=7130
  for config in "mp4:" "mp4:--no-sound" "webm:" "webm:--no-sound" "gif:"; do
    kind=${config%%:*} args=${config#*:}
    fill_to "$fs" 33554432
    taskset -c 0,1 "$capture" --quiet --frames 50 $args --video "$fs/v.$kind" 2>/dev/null || { ok=1; break; }
    size=$(stat -c %s "$fs/v.$kind")
    for free in 0 4096 16384 $((size / 4)) $((size / 2)) $((size * 3 / 4)) $((size - 8192)) \
      $((size - 4096)) $((size - RANDOM % 4096)) $((size + 8192)) $((size * 2 + 65536)); do
      [ "$free" -lt 0 ] && free=0
      diskfull_run "$kind" "$args" 50 "$free" || { ok=1; break 2; }
    done
  done
  # The reproductions: a long MP4 on a 2 MiB disk, a WebM with 16 KiB free, GIF and
  # WebM on a disk full from the start.
  if [ $ok -eq 0 ]; then
    diskfull_run mp4 "" 1023 2097152 && diskfull_run webm "" 100 16384 &&
      diskfull_run gif "" 100 0 && diskfull_run webm "" 100 0 || ok=1
  fi
  rm -f "$fs"/*
  [ "$limit" = 1 ] || umount "$fs"
  figures="$runs captures into $medium 0 B to twice the file's size (5 kinds: MP4 and WebM with and without sound, GIF): $whole exited 0 with a file ffprobe reads whole, $refused exited 1 with one line and no file, 0 false successes"
  return $ok
}
