#!/usr/bin/env bash
# Slow clients: many connections that send one header byte every few seconds
# and never finish their request, while a normal client asks for a 4 KiB file
# again and again (bench/load_probe.py). Runs against qhservice and then
# against nginx (one worker, 1,024 connections, its default header timeout),
# each for the same time, and prints the normal client's answer times (p50,
# p99) and losses. Goal for ours: p99 under 100 ms, nothing lost.
#
# The slow clients come from 250 loopback addresses (127.0.1.x), as from many
# machines, so that the limit per address alone does not keep them out.
#
# Usage: bench/slow_clients.sh [build folder] [seconds per server]
# Environment: BENCH_SLOW (1000) slow clients, BENCH_PORT (18081; nginx on the next).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-bench}
seconds=${2:-30}
slow=${BENCH_SLOW:-1000}
our_port=${BENCH_PORT:-18081}
nginx_port=$((our_port + 1))
for tool in cmake nginx curl python3; do
  command -v "$tool" >/dev/null || { echo "$tool missing: scripts/install-deps.sh bench" >&2; exit 1; }
done
# Every slow client is a descriptor on both ends.
ulimit -n "$(ulimit -Hn)" 2>/dev/null || true

# shellcheck source=bench/servers.sh
. "$root/bench/servers.sh"
bench_begin
bench_build "$build" qhservice

prog=$work/prog
bench_install "$build" "$prog" "$our_port"
head -c 4096 /dev/urandom > "$prog/www/small.bin"
nginx_config "$work/nginx" "$prog/www" "$nginx_port"
port_free "http://127.0.0.1:$our_port/"
port_free "http://127.0.0.1:$nginx_port/"

# run_against NAME PORT: the slow clients and the normal client against one server.
run_against() {
  echo "$1, $slow slow clients, ${seconds}s:"
  python3 "$root/bench/load_probe.py" slow 127.0.0.1 "$2" /small.bin --clients "$slow" --seconds "$seconds"
  stop_servers
  echo
}

start_ours "$prog"
wait_ready "http://127.0.0.1:$our_port/small.bin" "$qh_pid" qhservice "$work/qhservice.log"
run_against qhservice "$our_port"
start_nginx "$work/nginx"
wait_ready "http://127.0.0.1:$nginx_port/small.bin" "$nginx_pid" nginx "$work/nginx/error.log"
run_against "nginx $(nginx -v 2>&1 | sed 's/.*\///')" "$nginx_port"
echo "goal for qhservice: p99 < 100 ms, lost 0"
