#!/usr/bin/env bash
# Slow clients against qhservice and then nginx, each for the same time, while
# a normal client asks for a 4 KiB file again and again (bench/load_probe.py);
# prints the normal client's answer times (p50, p99) and losses. Goal for
# ours: p99 under 100 ms, nothing lost. Three loads (MODE, default all):
#
#   headers      1,000 connections from 250 addresses (127.0.1.x) that send one
#                header byte every 4 s and never finish their request.
#   body         1,000 signed-in POSTs from 16 addresses (127.0.0.2 to .17)
#                whose heads arrive whole and whose bodies trickle one byte
#                every 4 s. (nginx answers its static POST without keeping
#                the body: a yardstick for the normal client only.)
#   descriptors  the servers started with 1,024 descriptors (prlimit), 1,000
#                slow header connections over HTTP and 1,000 over TLS; the
#                normal client asks over both.
#
# Usage: bench/slow_clients.sh [build folder] [seconds per server] [MODE]
# Environment: BENCH_SLOW (1000) slow clients, BENCH_PORT (18081; nginx on
# the next, the TLS ports two and three above).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-bench}
seconds=${2:-30}
mode=${3:-all}
slow=${BENCH_SLOW:-1000}
our_port=${BENCH_PORT:-18081}
nginx_port=$((our_port + 1))
our_tls_port=$((our_port + 2))
nginx_tls_port=$((our_port + 3))
for tool in cmake nginx curl python3 openssl prlimit; do
  command -v "$tool" >/dev/null || { echo "$tool missing: scripts/install-deps.sh bench" >&2; exit 1; }
done
# Every slow client is a descriptor on both ends.
ulimit -n "$(ulimit -Hn)" 2>/dev/null || true

# shellcheck source=bench/servers.sh
. "$root/bench/servers.sh"
bench_begin
bench_build "$build" qhservice

prog=$work/prog
bench_install "$build" "$prog" "$our_port" "{httpsport=$our_tls_port}"
head -c 4096 /dev/urandom > "$prog/www/small.bin"
# The slow posts sign in; a password stored as it is keeps the benchmark free of hashing.
printf '{user=bench}{password=bench}{groups=}\r\n' > "$prog/settings/user.db.txt"
nginx_config "$work/nginx" "$prog/www" "$nginx_port"
port_free "http://127.0.0.1:$our_port/"
port_free "http://127.0.0.1:$nginx_port/"

# nginx_tls_config DIR WWW PORT TLS_PORT: the plain and TLS servers in one
# worker, with room for every slow connection (the descriptors are the limit).
nginx_tls_config() {
  local ngx=$1
  nginx_config "$ngx" "$2" "$3"
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 \
    -subj /CN=localhost -keyout "$ngx/key.pem" -out "$ngx/cert.pem" 2>/dev/null
  sed -i "s/worker_connections 1024;/worker_connections 4096;/" "$ngx/nginx.conf"
  sed -i "s|^  server {|  server {\n    listen 127.0.0.1:$4 ssl;\n    ssl_certificate $ngx/cert.pem;\n    ssl_certificate_key $ngx/key.pem;|" \
    "$ngx/nginx.conf"
}

# probe NAME PORT [TLS_PORT] [ARGS...]: the slow clients and the normal client against one server.
probe() {
  local name=$1 port=$2 tls_port=$3
  shift 3
  echo "$name:"
  local tls=()
  [ "$tls_port" != 0 ] && tls=(--tls-port "$tls_port" --tls-clients "$slow")
  python3 "$root/bench/load_probe.py" slow 127.0.0.1 "$port" /small.bin --clients "$slow" \
    --seconds "$seconds" "${tls[@]}" "$@"
  stop_servers
  echo
}

# start_ours_limited LIMIT / start_nginx_limited DIR LIMIT: each server started
# under a descriptor limit (soft and hard), and waited for.
start_ours_limited() {
  QH_REGISTRY_ROOT=$prog/registry prlimit --nofile="$1:$1" "$prog/qhservice" -a \
    > "$work/qhservice.log" 2>&1 &
  qh_pid=$!
  wait_ready "http://127.0.0.1:$our_port/small.bin" "$qh_pid" qhservice "$work/qhservice.log"
}
start_nginx_limited() {
  prlimit --nofile="$2:$2" nginx -e "$1/error.log" -p "$1/" -c "$1/nginx.conf" \
    > "$work/nginx.log" 2>&1 &
  nginx_pid=$!
  wait_ready "http://127.0.0.1:$nginx_port/small.bin" "$nginx_pid" nginx "$work/nginx/error.log"
}

nginx_name="nginx $(nginx -v 2>&1 | sed 's/.*\///')"
unlimited=$(ulimit -Hn)
body_args=(--body /usr/prefs --auth bench:bench --first-address 127.0.0.2 --addresses 16)

if [ "$mode" = all ] || [ "$mode" = headers ]; then
  echo "== slow headers: $slow clients from 250 addresses, ${seconds}s"
  start_ours_limited "$unlimited"
  probe qhservice "$our_port" 0
  start_nginx_limited "$work/nginx" "$unlimited"
  probe "$nginx_name" "$nginx_port" 0
fi

if [ "$mode" = all ] || [ "$mode" = body ]; then
  echo "== slow bodies: $slow posts from 16 addresses, ${seconds}s"
  start_ours_limited "$unlimited"
  probe qhservice "$our_port" 0 "${body_args[@]}"
  start_nginx_limited "$work/nginx" "$unlimited"
  probe "$nginx_name" "$nginx_port" 0 "${body_args[@]}"
fi

if [ "$mode" = all ] || [ "$mode" = descriptors ]; then
  echo "== 1,024 descriptors: $slow slow HTTP and $slow slow TLS clients, ${seconds}s"
  start_ours_limited 1024
  grep -h "descriptors allowed" "$work/qhservice.log" || true
  probe qhservice "$our_port" "$our_tls_port"
  nginx_tls_config "$work/nginx-tls" "$prog/www" "$nginx_port" "$nginx_tls_port"
  start_nginx_limited "$work/nginx-tls" 1024
  probe "$nginx_name" "$nginx_port" "$nginx_tls_port"
fi
echo "goal for qhservice: p99 < 100 ms, lost 0"
