#!/usr/bin/env bash
# Measures the capture's MP4 and WebM export on two cores and writes the tables of
# docs/encoding.md. Three contents: the 60-second show from its start, 20 seconds
# of the objects scene, and 20 seconds of it with glow and blur. For each:
#   - the capture tool itself, as a user runs it, with each --quality;
#   - the encoder settings weighed when the defaults were chosen, given to ffmpeg
#     with the tool's own filter chain over the show's lossless 256 x 256 frames
#     (read from a raw file), so that only the settings differ.
# Every time is the minimum and the median of three runs on two cores, the tool's
# under `taskset -c 0,1` and the settings' at once under `taskset -c 2,3` (or the
# cores --cores names, which should be otherwise idle); speed is the clip's length over the minimum;
# the CPU time (user and system, all threads, minimum) shows the work apart from a
# busy machine's waits. PSNR is over the RGB of every frame, against the lossless
# frames enlarged the same way, as a player converts the video (BT.709, limited
# range).
#
#   scripts/encoding.sh [--runs N] [--output FILE] [--baseline CAPTURE]
#                       [--cores A,B C,D]
#
# --output defaults to docs/encoding.md; --baseline adds rows of the MP4 of another
# build of the capture tool (an earlier version, say) at its default settings;
# --cores names the two pairs of cores for the two tables (default 0,1 and 2,3),
# for a machine whose first cores are busy.
# It takes about half an hour on an idle machine.
set -euo pipefail
shopt -s inherit_errexit  # a failed run inside $(...) ends the script
cd "$(dirname "$0")/.."
source scripts/usage.sh
runs=3
toolCores=0,1
settingCores=2,3
output=docs/encoding.md
baseline=""
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs="$2"; shift 2 ;;
    --cores) toolCores="$2"; settingCores="$3"; shift 3 ;;
    --output) output="$2"; shift 2 ;;
    --baseline) baseline="$(realpath "$2")"; shift 2 ;;
    -h|--help) script_help ;;
    *) script_refuse "$1" ;;
  esac
done
source scripts/deps.sh
BUILD_DIR=build-encoding
need_packages ffmpeg time bc
cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release -DVELK_BUILD_TESTS=OFF >/dev/null
cmake --build "$BUILD_DIR" -j"$(nproc)" --target velk7130-capture >/dev/null
capture="$(pwd)/$BUILD_DIR/velk7130-capture"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

contents=(show objects glow)
declare -A clip=([show]="--seconds 60" [objects]="--scene objects --seconds 20"
                 [glow]="--scene objects --keys 0:g,0:b --seconds 20")
declare -A length=([show]=60 [objects]=20 [glow]=20)
declare -A title=([show]="60-s show" [objects]="20 s of objects" [glow]="20 s of glow and blur")

# The lossless frames of each content, raw 32-bit BGR at 256 x 256.
for c in "${contents[@]}"; do
  # shellcheck disable=SC2086
  "$capture" --quiet ${clip[$c]} --png "$work/$c" --every 1
  ffmpeg -v error -y -framerate 25 -i "$work/$c/frame-%06d.png" -f rawvideo -pix_fmt bgr0 \
    "$work/$c.raw"
  rm -rf "${work:?}/$c"
done

# timed NAME COMMAND...: the minimum and the median of the runs' wall times of the
# command and the minimum of their CPU times, as "min median cpu".
timed() {
  local walls=() cpus=() wall user system times="$work/$1.time"
  shift
  for ((r = 0; r < runs; r++)); do
    /usr/bin/time -f '%e %U %S' -o "$times" "$@" >/dev/null 2>"$times.err" || {
      echo "encoding: failed: $*" >&2
      cat "$times.err" >&2
      return 1
    }
    read -r wall user system <"$times"
    walls+=("$wall")
    cpus+=("$(echo "$user + $system" | bc -l)")
  done
  printf '%s %s\n' "$(printf '%s\n' "${walls[@]}" | sort -g |
    awk '{t[NR] = $1} END {printf "%.2f %.2f", t[1], t[int((NR + 1) / 2)]}')" \
    "$(printf '%s\n' "${cpus[@]}" | sort -g | head -1)"
}

# The average RGB PSNR of a video of the content against its lossless frames.
psnr() {
  ffmpeg -hide_banner -nostdin -i "$1" -f rawvideo -pix_fmt bgr0 -video_size 256x256 \
    -framerate 25 -i "$work/$2.raw" -lavfi \
    "[0:v]scale=in_color_matrix=bt709:in_range=tv:flags=accurate_rnd+bitexact,format=gbrp[a];
     [1:v]scale=iw*4:ih*4:flags=neighbor,format=gbrp[b];[a][b]psnr" -f null - 2>&1 |
    grep -o 'average:[0-9.inf]*' | cut -d: -f2
}

# One table row: name, content, "min median cpu", file.
row() {
  local min median cpu
  read -r min median cpu <<<"$3"
  printf '| %s | %s | %s / %s s | %.1f × | %.1f s | %.2f MB | %.2f dB |\n' "$1" "${title[$2]}" \
    "$min" "$median" "$(echo "${length[$2]} / $min" | bc -l)" "$cpu" \
    "$(echo "$(stat -c %s "$4") / 1000000" | bc -l)" "$(psnr "$4" "$2")"
}

header() {
  echo "| settings | content | time (min / median) | speed | CPU | size | PSNR |"
  echo "|---|---|---|---|---|---|---|"
}

# The ffmpeg command, less the codec's settings and the file, with the tool's filter
# chain for MP4 and WebM at scale 4, reading the content's raw frames.
encoder() {
  local content=$1
  command=(taskset -c "$settingCores" ffmpeg -v error -nostdin -y -f rawvideo -pix_fmt bgr0 -video_size
    256x256 -framerate 25 -i "$work/$content.raw" -filter_threads 1 -vf
    "scale=out_color_matrix=bt709:out_range=tv:flags=area+accurate_rnd+bitexact,format=yuv444p,scale=iw*4:ih*4:flags=neighbor+bitexact,format=yuv420p"
    -colorspace bt709 -color_primaries bt709 -color_trc bt709 -color_range tv -threads 4
    -fflags +bitexact -flags +bitexact)
}

x264=(
  "medium|-preset medium -tune animation -crf 14"
  "faster|-preset faster -tune animation -crf 14"
  "faster, no deblocking, subme 6|-preset faster -tune animation -crf 14 -x264-params no-deblock=1:subme=6"
  "veryfast, no deblocking, subme 6, 3 B-frames|-preset veryfast -tune animation -crf 14 -x264-params no-deblock=1:subme=6:bframes=3"
  "veryfast, no deblocking, subme 7, 3 B-frames|-preset veryfast -tune animation -crf 14 -x264-params no-deblock=1:subme=7:bframes=3"
)
vp9=(
  "good, cpu-used 4|-deadline good -cpu-used 4"
  "realtime, cpu-used 4|-deadline realtime -cpu-used 4"
  "realtime, cpu-used 5|-deadline realtime -cpu-used 5"
  "realtime, cpu-used 6|-deadline realtime -cpu-used 6"
)

# The capture tool's rows, as a user runs it, on the first two cores.
toolRows() {
  for kind in mp4 webm; do
    for quality in default best; do
      for c in "${contents[@]}"; do
        out="$work/tool.$kind"
        # shellcheck disable=SC2086
        t=$(timed tool taskset -c "$toolCores" "$capture" --quiet ${clip[$c]} --video "$out" \
            --quality "$quality")
        row "$kind, --quality $quality" "$c" "$t" "$out"
      done
    done
  done
  [ -n "$baseline" ] || return 0
  for c in "${contents[@]}"; do
    out="$work/baseline.mp4"
    # shellcheck disable=SC2086
    t=$(timed tool taskset -c "$toolCores" "$baseline" --quiet ${clip[$c]} --video "$out")
    row "mp4, the baseline build" "$c" "$t" "$out"
  done
}

# The rows of the settings weighed, on the next two cores.
settingRows() {
  for setting in "${x264[@]}"; do
    for c in "${contents[@]}"; do
      out="$work/try.mp4"
      encoder "$c"
      # shellcheck disable=SC2086
      t=$(timed try "${command[@]}" -c:v libx264 ${setting#*|} "$out")
      row "x264 ${setting%%|*}" "$c" "$t" "$out"
    done
  done
  for setting in "${vp9[@]}"; do
    for c in "${contents[@]}"; do
      out="$work/try.webm"
      encoder "$c"
      # shellcheck disable=SC2086
      t=$(timed try "${command[@]}" -c:v libvpx-vp9 ${setting#*|} -row-mt 1 -tile-columns 2 \
          -crf 30 -b:v 0 "$out")
      row "VP9 ${setting%%|*}" "$c" "$t" "$out"
    done
  done
}

start=$(cut -d' ' -f1-3 /proc/loadavg)
# The two tables are measured at once, each on two cores of its own.
settingRows >"$work/settings.md" &
settings=$!
toolRows >"$work/tool.md"
wait "$settings"
{
  echo "# Encoding the MP4 and the WebM"
  echo
  echo "Made by \`scripts/encoding.sh\` on $(date -u +%Y-%m-%d) with $(ffmpeg -version | head -1 |
    cut -d' ' -f1-3) on $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')."
  echo "Each table ran on two cores of $(nproc) (\`taskset -c $toolCores\` and \`$settingCores\`), both"
  echo "at once."
  echo "Times are the minimum and the median of $runs runs; speed is the clip's length over"
  echo "the minimum; CPU is the user and system time of all threads (minimum); PSNR is"
  echo "over the RGB of every frame against the lossless frames, at 1024 x 1024. The load"
  echo "average was $start at the start and $(cut -d' ' -f1-3 /proc/loadavg) at the end: other"
  echo "work on the machine lengthens the wall times much more than the CPU times."
  echo
  echo "## The capture tool"
  echo
  echo "The whole export as a user runs it: the show drawn, its frames and sound piped to"
  echo "ffmpeg, the file written."
  echo
  header
  cat "$work/tool.md"
  echo
  echo "## The settings weighed"
  echo
  echo "ffmpeg alone over the lossless frames with the tool's filter chain and 4 threads,"
  echo "without sound: x264 at CRF 14 with \`-tune animation\`, VP9 at CRF 30."
  echo
  header
  cat "$work/settings.md"
  echo
  echo "## The defaults"
  echo
  echo "The MP4's default is the last x264 row and \`--quality best\` the first (medium, the"
  echo "settings of earlier versions). The WebM's default is VP9's realtime mode at cpu-used"
  echo "4, the fastest whose PSNR stays within 1 dB of the good mode's on every content, and"
  echo "\`--quality best\` the good mode."
} >"$work/table.md"
mv "$work/table.md" "$output"
echo "encoding: wrote $output"
