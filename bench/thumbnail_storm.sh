#!/usr/bin/env bash
# Thumbnail storm: 8 clients ask for 300-pixel thumbnails of 12-megapixel
# JPEGs without pause (each picture's time moved before each request, so that
# nothing comes from the cache), while a normal client asks for a 4 KiB file
# again and again (bench/load_probe.py). Prints the small file's answer times
# (p50, p99) and losses, and how many thumbnails were made or answered busy.
# Goal: p99 under 50 ms, nothing lost. No peer makes thumbnails on request,
# so ours runs alone.
#
# Usage: bench/thumbnail_storm.sh [build folder] [seconds]
# Environment: BENCH_CLIENTS (8) thumbnail clients, BENCH_PICTURES (16),
# BENCH_PORT (18081).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-bench}
seconds=${2:-30}
clients=${BENCH_CLIENTS:-8}
pictures=${BENCH_PICTURES:-16}
our_port=${BENCH_PORT:-18081}
magick=$(command -v convert-im6.q16 || command -v convert) ||
  { echo "ImageMagick missing: scripts/install-deps.sh bench" >&2; exit 1; }

# shellcheck source=bench/servers.sh
. "$root/bench/servers.sh"
bench_begin
bench_build "$build" qhservice

prog=$work/prog
photos=$work/photos
bench_install "$build" "$prog" "$our_port"
head -c 4096 /dev/urandom > "$prog/www/small.bin"
printf '{virtual=photos}{directory=%s}{type=album}{default=allow}\r\n' "$photos" \
  > "$prog/settings/virtual.db.txt"
mkdir -p "$photos"
# A fractal cloud with grain, 4:2:0 at quality 90: about 5 MB, like a camera picture.
echo "drawing a 4000x3000 picture" >&2
"$magick" -seed 1 -size 4000x3000 plasma:fractal -attenuate 0.3 +noise Gaussian \
  -sampling-factor 2x2 -quality 90 "$photos/p0.jpg"
for i in $(seq 1 $((pictures - 1))); do cp "$photos/p0.jpg" "$photos/p$i.jpg"; done
port_free "http://127.0.0.1:$our_port/"

start_ours "$prog"
wait_ready "http://127.0.0.1:$our_port/small.bin" "$qh_pid" qhservice "$work/qhservice.log"
echo "qhservice on $(nproc) processors, $clients thumbnail clients, ${seconds}s:"
python3 "$root/bench/load_probe.py" storm 127.0.0.1 "$our_port" /small.bin \
  --pictures "$photos" --prefix /photos/ --clients "$clients" --seconds "$seconds"
echo "goal: p99 < 50 ms, lost 0"
