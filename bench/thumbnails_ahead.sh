#!/usr/bin/env bash
# Small thumbnails made ahead: an album of 2,000 pictures seen for the first
# time. Prints the time of the first page, the time of one picture's small
# thumbnail asked for as a browser does while the work ahead goes on, how
# long the folder takes to fill in, and then the time until the last of a
# later page's ten thumbnails has come (stored files by then) against the
# same ten made on request with the work ahead switched off
# ({thumbnailsahead=no}). Goal: first page
# under 1 s, the thumbnail meanwhile under 100 ms. No peer makes thumbnails
# ahead, so ours runs alone.
#
# Usage: bench/thumbnails_ahead.sh [build folder]
# Environment: BENCH_PICTURES (2000), BENCH_SIZE (640x480, the pictures'
# size; 4000x3000 is a camera's), BENCH_PORT (18081).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-bench}
pictures=${BENCH_PICTURES:-2000}
size=${BENCH_SIZE:-640x480}
our_port=${BENCH_PORT:-18081}
magick=$(command -v convert-im6.q16 || command -v convert) ||
  { echo "ImageMagick missing: scripts/install-deps.sh bench" >&2; exit 1; }

# shellcheck source=bench/servers.sh
. "$root/bench/servers.sh"
bench_begin
bench_build "$build" qhservice
prog=$work/prog
url=http://127.0.0.1:$our_port

echo "drawing a $size picture" >&2
"$magick" -seed 1 -size "$size" plasma:fractal -sampling-factor 2x2 -quality 90 "$work/picture.jpg"

# new_album DIR: the pictures, each its own file, named as a camera names them.
new_album() {
  rm -rf "$1"
  mkdir -p "$1"
  for i in $(seq 10000 $((10000 + pictures - 1))); do cp "$work/picture.jpg" "$1/IMG_$i.jpg"; done
}
stored() { find "$1" -name '*.xix.jpg' | wc -l; }
ms() { curl -s -o /dev/null -w '%{time_total}' "$1" | awk '{ printf "%.1f", $1 * 1000 }'; }
# ten_thumbnails PAGE: the small thumbnails of the album page PAGE (its 10
# pictures), six at a time as a browser asks, from one curl; the time in ms.
ten_thumbnails() {
  local first=$((10000 + $1 * 10)) args=() i
  for i in $(seq "$first" $((first + 9))); do args+=(-o /dev/null "$url/photos/IMG_$i.jpg.xix.jpg"); done
  curl -s -Z --parallel-max 6 -w '%{time_total}\n' "${args[@]}" 2>/dev/null |
    awk '$1 > max { max = $1 } END { printf "%.1f", max * 1000 }'
}
# serve AHEAD: a fresh album and a server with thumbnailsahead=AHEAD.
serve() {
  stop_servers
  new_album "$work/photos"
  bench_install "$build" "$prog" "$our_port" "{thumbnailsahead=$1}"
  printf '{virtual=photos}{directory=%s}{type=album}{default=allow}\r\n' "$work/photos" \
    > "$prog/settings/virtual.db.txt"
  port_free "$url/"
  start_ours "$prog"
  wait_ready "$url/" "$qh_pid" qhservice "$work/qhservice.log"
}

serve yes
page=$(ms "$url/photos/plist.0-10")
last=$((10000 + pictures - 1))
meanwhile=$(ms "$url/photos/IMG_$last.jpg.xix.jpg")
at=$(stored "$work/photos")
start=$(date +%s%N)
while [ "$(stored "$work/photos")" -lt "$pictures" ]; do
  kill -0 "$qh_pid" || { cat "$work/qhservice.log" >&2; exit 1; }
  sleep 0.2
done
fill=$(awk -v a="$start" -v b="$(date +%s%N)" 'BEGIN { printf "%.1f", (b - a) / 1e9 }')
later_ahead=$(ten_thumbnails 150)

serve no
later_request=$(ms "$url/photos/plist.150-10" >/dev/null; ten_thumbnails 150)
stop_servers

echo "qhservice on $(nproc) processors, $pictures pictures of $size:"
printf '  first page                          %8s ms  (goal < 1000)\n' "$page"
printf '  a small thumbnail meanwhile         %8s ms  (goal < 100; %s of %s stored then)\n' "$meanwhile" "$at" "$pictures"
printf '  the folder filled in                %8s s\n' "$fill"
printf '  a later page'"'"'s 10 thumbnails, ahead %8s ms\n' "$later_ahead"
printf '  the same, made on request           %8s ms\n' "$later_request"
