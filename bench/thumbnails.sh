#!/usr/bin/env bash
# Thumbnails of a 12-megapixel photo-like JPEG at 100, 300 and 600 pixels wide:
# our MakeThumbnail (bench/qh_thumbnail) against vipsthumbnail and ImageMagick's
# convert -thumbnail, all on one thread, quality 50. Every run is a whole
# process, as the server makes one thumbnail per request. The tools take turns
# within each repetition so that load from elsewhere hits all of them alike.
# Prints the median wall time per tool and the ratios (above 1: ours is faster).
# Usage: bench/thumbnails.sh [build folder] [repetitions]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-bench}
reps=${2:-15}
ours=$build/bench/qh_thumbnail
"$root/scripts/install-deps.sh" bench > /dev/null
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release > /dev/null
cmake --build "$build" -j"$(nproc)" --target qh_thumbnail > /dev/null
command -v vipsthumbnail >/dev/null || { echo "vipsthumbnail missing: scripts/install-deps.sh bench" >&2; exit 1; }
magick=$(command -v convert-im6.q16 || command -v convert) ||
  { echo "ImageMagick missing: scripts/install-deps.sh bench" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
src=$work/photo.jpg
# A fractal cloud with grain, 4:2:0 at quality 90: about 5 MB, like a camera picture.
"$magick" -seed 1 -size 4000x3000 plasma:fractal -attenuate 0.3 +noise Gaussian \
  -sampling-factor 2x2 -quality 90 "$src"

export VIPS_CONCURRENCY=1 MAGICK_THREAD_LIMIT=1 OMP_NUM_THREADS=1
run_ours() { "$ours" "$src" "$1" "$work/ours.jpg"; }
run_vips() { vipsthumbnail "$src" -s "${1}x" -o "$work/vips.jpg[Q=50]"; }
run_magick() { "$magick" "$src" -thumbnail "${1}x" -quality 50 "$work/magick.jpg"; }
tools=(ours vips magick)

# Microseconds of one run of a tool, taken without starting a timer process.
time_us() {
  local start=$EPOCHREALTIME
  "run_$1" "$2" >/dev/null
  local end=$EPOCHREALTIME
  echo $(( ${end/./} - ${start/./} ))
}
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
ms() { awk -v us="$1" 'BEGIN { printf "%.1f", us / 1000 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

echo "source: $(identify -format '%wx%h, %b' "$src"), $reps repetitions, medians in ms"
printf '%-6s %9s %9s %9s %12s %12s\n' width ours vips magick vips/ours magick/ours
for width in 100 300 600; do
  for tool in "${tools[@]}"; do
    run_"$tool" "$width" >/dev/null  # warm-up: page cache and shared libraries
    got=$(identify -format '%wx%h' "$work/$tool.jpg")
    [ "${got%x*}" = "$width" ] || { echo "$tool made $got at width $width" >&2; exit 1; }
    : >"$work/$tool.times"
  done
  for ((i = 0; i < reps; i++)); do
    for tool in "${tools[@]}"; do time_us "$tool" "$width" >>"$work/$tool.times"; done
  done
  declare -A med
  for tool in "${tools[@]}"; do med[$tool]=$(median <"$work/$tool.times"); done
  printf '%-6s %9s %9s %9s %12s %12s\n' "$width" "$(ms "${med[ours]}")" "$(ms "${med[vips]}")" \
    "$(ms "${med[magick]}")" "$(ratio "${med[vips]}" "${med[ours]}")" "$(ratio "${med[magick]}" "${med[ours]}")"
done
