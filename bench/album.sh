#!/usr/bin/env bash
# The album page of a folder of 10,000 pictures and of a folder of 2,000 MP3
# files with ID3v1 tags: qhservice's first page (/photos/plist.0-10, an album,
# and /music/plist.0-10, a music folder) against nginx's autoindex of the same
# folders (one worker, no keep-alive). wrk keeps one connection busy at a time
# and closes it after every answer; both servers write an access log line.
# The servers take turns within each round so that load from elsewhere hits
# both alike. Prints the median requests per second of each and the time ratio
# ours/nginx (the goal is 1.5 or less), and the time of the very first page,
# which reads the whole folder from the disk.
# Usage: bench/album.sh [build folder] [seconds per run] [rounds]
# QH_SOURCE names another source tree to build (default: this one).
set -euo pipefail
root=${QH_SOURCE:-$(cd "$(dirname "$0")/.." && pwd)}
build=${1:-$root/build-album}
secs=${2:-5}
rounds=${3:-3}
command -v wrk >/dev/null || { echo "wrk missing: scripts/install-deps.sh bench" >&2; exit 1; }
command -v nginx >/dev/null || { echo "nginx missing: scripts/install-deps.sh bench" >&2; exit 1; }

work=$(mktemp -d)
qh_pid= nginx_pid=
cleanup() {
  [ -n "$qh_pid" ] && kill "$qh_pid" 2>/dev/null && wait "$qh_pid" 2>/dev/null
  [ -n "$nginx_pid" ] && kill "$nginx_pid" 2>/dev/null && wait "$nginx_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
chmod 755 "$work"  # nginx's worker runs as nobody
quiet() { "$@" >>"$work/build.log" 2>&1 || { cat "$work/build.log" >&2; exit 1; }; }

prog=$work/prog
quiet cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release
quiet cmake --build "$build" -j2 --target qhservice
# The install needs every installed target; build them all only when it asks.
if ! cmake --install "$build" --prefix "$prog" >>"$work/build.log" 2>&1; then
  quiet cmake --build "$build" -j2
  quiet cmake --install "$build" --prefix "$prog"
fi

python3 - "$work" <<'EOF'
import os, sys
work = sys.argv[1]
os.makedirs(f"{work}/photos")
os.makedirs(f"{work}/music")
picture = b"\xff\xd8" + bytes(3000)
for i in range(10000):
    with open(f"{work}/photos/IMG_{i:05d}.jpg", "wb") as f:
        f.write(picture)
def field(text):
    return text.encode().ljust(30, b"\0")
for i in range(2000):
    tag = (b"TAG" + field(f"Song {i}") + field(f"Artist {i % 50}") + field(f"Album {i % 200}") +
           b"2004" + field("") + bytes([17]))
    with open(f"{work}/music/track_{i:04d}.mp3", "wb") as f:
        f.write(bytes(4000) + tag)
EOF
made=$SECONDS

free_port() { python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
qh_port=$(free_port)
nginx_port=$(free_port)

printf '{const=serverconf}{bindip=127.0.0.1}{bindport=%s}{firstrun=done}\r\n' "$qh_port" \
  >"$prog/settings/system.db.txt"
printf '{virtual=photos}{directory=%s}{type=album}{default=allow}\r\n{virtual=music}{directory=%s}{type=music}{default=allow}\r\n' \
  "$work/photos" "$work/music" >"$prog/settings/virtual.db.txt"
QH_REGISTRY_ROOT=$prog/reg "$prog/qhservice" -a >"$work/qhservice.out" 2>&1 &
qh_pid=$!

mkdir -p "$work/nginx/tmp"
cat >"$work/nginx/nginx.conf" <<EOF
worker_processes 1;
daemon off;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
events { worker_connections 1024; }
http {
  access_log $work/nginx/access.log;
  keepalive_timeout 0;
  client_body_temp_path $work/nginx/tmp/body;
  proxy_temp_path $work/nginx/tmp/proxy;
  fastcgi_temp_path $work/nginx/tmp/fastcgi;
  uwsgi_temp_path $work/nginx/tmp/uwsgi;
  scgi_temp_path $work/nginx/tmp/scgi;
  server {
    listen 127.0.0.1:$nginx_port;
    location /photos/ { alias $work/photos/; autoindex on; }
    location /music/ { alias $work/music/; autoindex on; }
  }
}
EOF
nginx -p "$work/nginx" -c "$work/nginx/nginx.conf" &
nginx_pid=$!

wait_for() {
  for _ in $(seq 100); do curl -sf -o /dev/null "$1" && return 0; sleep 0.1; done
  echo "no answer from $1" >&2
  exit 1
}
ours_url() { echo "http://127.0.0.1:$qh_port/$1/plist.0-10"; }
nginx_url() { echo "http://127.0.0.1:$nginx_port/$1/"; }
wait_for "http://127.0.0.1:$nginx_port/photos/"
wait_for "http://127.0.0.1:$qh_port/photos/plist.0-1"

# Lists younger than the cache's margin are read anew on every request; a real
# album is older than that, so the runs begin once the files have aged.
while ((SECONDS - made < 5)); do sleep 0.5; done

rps() { wrk -t1 -c1 -d"${secs}s" -H 'Connection: close' "$1" | awk '/^Requests\/sec:/ { print $2 }'; }
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
first_ms() { curl -s -o /dev/null -w '%{time_total}' "$1" | awk '{ printf "%.1f", $1 * 1000 }'; }

printf '%-7s %10s %10s %13s %13s %12s %14s\n' folder "ours r/s" "nginx r/s" "ours bytes" "nginx bytes" ours/nginx "first page ms"
for folder in photos music; do
  first=$(first_ms "$(ours_url $folder)")
  ours_bytes=$(curl -s "$(ours_url $folder)" | wc -c)
  nginx_bytes=$(curl -s "$(nginx_url $folder)" | wc -c)
  : >"$work/ours.rps"
  : >"$work/nginx.rps"
  for ((i = 0; i < rounds; i++)); do
    rps "$(ours_url $folder)" >>"$work/ours.rps"
    rps "$(nginx_url $folder)" >>"$work/nginx.rps"
  done
  ours=$(median <"$work/ours.rps")
  theirs=$(median <"$work/nginx.rps")
  # Time per request is the inverse of the rate: ours/nginx = nginx rate / our rate.
  printf '%-7s %10.0f %10.0f %13s %13s %12.2f %14s\n' "$folder" "$ours" "$theirs" "$ours_bytes" \
    "$nginx_bytes" "$(awk -v a="$theirs" -v b="$ours" 'BEGIN { print a / b }')" "$first"
done
