#!/usr/bin/env bash
# Thumbnails at 100, 300 and 600 pixels wide, all on one thread, quality 50,
# of three sources: a 12-megapixel photo-like JPEG and the same picture as a
# phone's HEIC, each by our MakeThumbnail (bench/qh_thumbnail) against
# vipsthumbnail and ImageMagick's convert -thumbnail; and a 10-second 1080p
# MP4, a frame one second in, by ours against ffmpegthumbnailer. Every run is
# a whole process, as the server makes one thumbnail per request. The tools
# take turns within each repetition so that load from elsewhere hits all of
# them alike. Prints the median wall time per tool and the ratios peer/ours
# (above 1: ours is faster).
# Usage: bench/thumbnails.sh [build folder] [repetitions]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-bench}
reps=${2:-15}
ours=$build/bench/qh_thumbnail
"$root/scripts/install-deps.sh" bench > /dev/null
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release > /dev/null
cmake --build "$build" -j"$(nproc)" --target qh_thumbnail > /dev/null
for tool in vipsthumbnail ffmpegthumbnailer ffmpeg heif-enc; do
  command -v "$tool" >/dev/null || { echo "$tool missing: scripts/install-deps.sh bench" >&2; exit 1; }
done
magick=$(command -v convert-im6.q16 || command -v convert) ||
  { echo "ImageMagick missing: scripts/install-deps.sh bench" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A fractal cloud with grain, 4:2:0 at quality 90: about 5 MB, like a camera picture.
"$magick" -seed 1 -size 4000x3000 plasma:fractal -attenuate 0.3 +noise Gaussian \
  -sampling-factor 2x2 -quality 90 "$work/photo.jpg"
# The same picture as a phone stores it (x265, quality 50: about 1 MB).
heif-enc -q 50 "$work/photo.jpg" -o "$work/photo.heic" > /dev/null
# Ten seconds of 1080p at 30 frames per second, H.264 as phones record it.
ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc2=size=1920x1080:rate=30:duration=10 \
  -pix_fmt yuv420p -c:v libx264 -preset veryfast -b:v 12M "$work/clip.mp4"

export VIPS_CONCURRENCY=1 MAGICK_THREAD_LIMIT=1 OMP_NUM_THREADS=1
run_ours() { "$ours" "$src" "$1" "$work/ours.jpg"; }
run_vips() { vipsthumbnail "$src" -s "${1}x" -o "$work/vips.jpg[Q=50]"; }
run_magick() { "$magick" "$src" -thumbnail "${1}x" -quality 50 "$work/magick.jpg"; }
# A frame one second in, scaled to the width.
run_ffmpegthumbnailer() { ffmpegthumbnailer -i "$src" -o "$work/ffmpegthumbnailer.jpg" -s "$1" -q 5 -t 00:00:01 -c jpeg; }

# Microseconds of one run of a tool, taken without starting a timer process.
time_us() {
  local start=$EPOCHREALTIME
  "run_$1" "$2" >/dev/null 2>&1
  local end=$EPOCHREALTIME
  echo $(( ${end/./} - ${start/./} ))
}
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
ms() { awk -v us="$1" 'BEGIN { printf "%.1f", us / 1000 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

# One table for the source $src: ours first, then the peers named.
compare() {
  local tools=(ours "$@") width tool line
  echo "source: $(basename "$src"), $(du -k "$src" | cut -f1) KiB, $reps repetitions, medians in ms"
  line=$(printf '%-6s' width)
  for tool in "${tools[@]}"; do line+=$(printf ' %18s' "$tool"); done
  for tool in "$@"; do line+=$(printf ' %24s' "$tool/ours"); done
  echo "$line"
  for width in 100 300 600; do
    for tool in "${tools[@]}"; do
      run_"$tool" "$width" >/dev/null 2>&1  # warm-up: page cache and shared libraries
      got=$(identify -format '%wx%h' "$work/$tool.jpg")
      [ "${got%x*}" = "$width" ] || { echo "$tool made $got at width $width" >&2; exit 1; }
      : >"$work/$tool.times"
    done
    for ((i = 0; i < reps; i++)); do
      for tool in "${tools[@]}"; do time_us "$tool" "$width" >>"$work/$tool.times"; done
    done
    declare -A med
    for tool in "${tools[@]}"; do med[$tool]=$(median <"$work/$tool.times"); done
    line=$(printf '%-6s' "$width")
    for tool in "${tools[@]}"; do line+=$(printf ' %18s' "$(ms "${med[$tool]}")"); done
    for tool in "$@"; do line+=$(printf ' %24s' "$(ratio "${med[$tool]}" "${med[ours]}")"); done
    echo "$line"
  done
}

src=$work/photo.jpg compare vips magick
src=$work/photo.heic compare vips magick
src=$work/clip.mp4 compare ffmpegthumbnailer
