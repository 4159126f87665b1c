#!/usr/bin/env bash
# Static files over HTTP: qhservice against nginx (one worker, sendfile on, no
# access log), both serving the same www folder on loopback.
#  - a 4 KiB file under load from wrk (1 thread, one request per connection):
#    requests per second;
#  - the same file with keep-alive (wrk's own HTTP/1.1 requests on persistent
#    connections; nginx's keep-alive server): requests per second and socket
#    errors, which must be 0;
#  - a 1 GiB file fetched whole by curl several times in a row: MB/s;
#  - for both, the CPU time the serving process spent (ours, nginx's worker),
#    which other load on the machine disturbs less than the rates;
#  - the idle resident memory (VmRSS) of qhservice after start and after the load.
# The servers take turns within each repetition, so that load from elsewhere
# hits both alike; the median of the repetitions is printed with the ratio
# ours/nginx (above 1: ours is faster).
#
# The one-request-per-connection runs send "GET /small.bin HTTP/1.0" with
# "Connection: close", so that neither server keeps the connection.
#
# Usage: bench/http.sh [build folder] [repetitions]
# Environment: BENCH_SECONDS (10) per wrk run, BENCH_CONNECTIONS (32),
# BENCH_LARGE_MB (1024), BENCH_LARGE_FETCHES (3) per repetition,
# BENCH_PORT (18081; nginx listens on the next two ports).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-bench}
reps=${2:-3}
seconds=${BENCH_SECONDS:-10}
connections=${BENCH_CONNECTIONS:-32}
large_mb=${BENCH_LARGE_MB:-1024}
fetches=${BENCH_LARGE_FETCHES:-3}
our_port=${BENCH_PORT:-18081}
nginx_port=$((our_port + 1))
nginx_keepalive_port=$((our_port + 2))

for tool in cmake wrk nginx curl; do
  command -v "$tool" >/dev/null || { echo "$tool missing: scripts/install-deps.sh bench" >&2; exit 1; }
done

# shellcheck source=bench/servers.sh
. "$root/bench/servers.sh"
bench_begin
bench_build "$build" qhservice

prog=$work/prog
www=$prog/www
bench_install "$build" "$prog" "$our_port"
head -c 4096 /dev/urandom > "$www/small.bin"
echo "writing the ${large_mb} MiB file" >&2
head -c "${large_mb}M" /dev/urandom > "$www/large.bin"
large_bytes=$(stat -c %s "$www/large.bin")

# nginx: a private prefix holding its configuration, pid, logs and temp folders.
ngx=$work/nginx
nginx_config "$ngx" "$www" "$nginx_port" "$nginx_keepalive_port"

cat > "$work/close.lua" <<'EOF'
local req
function init(args)
  req = "GET " .. wrk.path .. " HTTP/1.0\r\nHost: " .. wrk.host .. ":" .. wrk.port ..
        "\r\nConnection: close\r\n\r\n"
end
function request() return req end
EOF

declare -A base=([ours]=http://127.0.0.1:$our_port [nginx]=http://127.0.0.1:$nginx_port)
# Keep-alive runs: ours on its one port, nginx on its keep-alive server.
declare -A keepalive_base=([ours]=${base[ours]} [nginx]=http://127.0.0.1:$nginx_keepalive_port)
for url in "${base[@]}" "${keepalive_base[nginx]}"; do port_free "$url/"; done
start_ours "$prog"
start_nginx "$ngx"
wait_ready "${base[ours]}/small.bin" "$qh_pid" qhservice "$work/qhservice.log"
wait_ready "${base[nginx]}/small.bin" "$nginx_pid" nginx "$ngx/error.log"
wait_ready "${keepalive_base[nginx]}/small.bin" "$nginx_pid" nginx "$ngx/error.log"
# The process that does the serving: ours, and nginx's one worker.
declare -A serving=([ours]=$qh_pid [nginx]=$(pgrep -P "$nginx_pid" | head -n1))
[ -n "${serving[nginx]}" ] || { echo "nginx has no worker process" >&2; exit 1; }
rss_kib() { awk '/^VmRSS:/ {print $2}' "/proc/$qh_pid/status"; }
rss_start=$(rss_kib)

# Both must send the very bytes of the files before their speed means anything.
for server in ours nginx; do
  curl -sf "${base[$server]}/small.bin" | cmp -s - "$www/small.bin" ||
    { echo "$server sends a wrong small.bin" >&2; exit 1; }
done

# CPU time (user and system, in seconds) that the serving process of a server has used.
ticks_per_second=$(getconf CLK_TCK)
cpu_seconds() {
  awk -v hz="$ticks_per_second" '{printf "%.2f\n", ($14 + $15) / hz}' "/proc/${serving[$1]}/stat"
}

# One wrk run (server [seconds]): "requests/s CPU-microseconds/request" of the
# server; wrk's complaints go to stderr.
small_run() {
  local out before after
  before=$(cpu_seconds "$1")
  out=$(wrk -t1 -c"$connections" -d"${2:-$seconds}s" --timeout 5s -s "$work/close.lua" \
    "${base[$1]}/small.bin")
  after=$(cpu_seconds "$1")
  grep -E 'Socket errors|Non-2xx' <<< "$out" | sed "s/^/$1: /" >&2 || true
  awk -v cpu="$(awk -v a="$before" -v b="$after" 'BEGIN {print b - a}')" '
    /requests in/ {n = $1} /^Requests\/sec:/ {rps = $2}
    END {printf "%.0f %.1f\n", rps, cpu * 1e6 / n}' <<< "$out"
}

# One wrk run with keep-alive (server): "requests/s socket-errors".
keepalive_run() {
  local out
  out=$(wrk -t1 -c"$connections" -d"${seconds}s" --timeout 5s "${keepalive_base[$1]}/small.bin")
  grep -E 'Non-2xx' <<< "$out" | sed "s/^/$1 keep-alive: /" >&2 || true
  awk '/^Requests\/sec:/ {rps = $2}
    /Socket errors:/ {gsub(",", ""); errors = $4 + $6 + $8 + $10}
    END {printf "%.0f %d\n", rps, errors}' <<< "$out"
}

# A few whole fetches of the large file in a row: "MB/s CPU-milliseconds/GiB"
# (MB = 10^6 bytes) of the server.
large_run() {
  local total_bytes=0 total_time=0 bytes time before after
  before=$(cpu_seconds "$1")
  for _ in $(seq "$fetches"); do
    read -r bytes time < <(curl -s -o /dev/null -w '%{size_download} %{time_total}\n' \
      "${base[$1]}/large.bin")
    [ "$bytes" = "$large_bytes" ] ||
      { echo "$1 sent $bytes of $large_bytes bytes of large.bin" >&2; exit 1; }
    total_bytes=$((total_bytes + bytes))
    total_time=$(awk -v a="$total_time" -v b="$time" 'BEGIN {print a + b}')
  done
  after=$(cpu_seconds "$1")
  awk -v b="$total_bytes" -v t="$total_time" -v cpu="$before $after" 'BEGIN {
    split(cpu, c, " "); printf "%.0f %.0f\n", b / t / 1e6, (c[2] - c[1]) * 1000 * 2^30 / b}'
}

median() { tr ' ' '\n' | sed '/^$/d' | sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }

# A short run each to fill caches and settle the servers.
small_run ours 1 > /dev/null
small_run nginx 1 > /dev/null

# Per server: lists of figures, one per repetition.
declare -A rps small_cpu keepalive_rps keepalive_errors mbs large_cpu
# One run per server and repetition, the servers taking turns:
# measure LABEL RUN FIRST_FIGURES SECOND_FIGURES
measure() {
  local label=$1 run=$2 i server r c order
  local -n first=$3 second=$4
  for i in $(seq "$reps"); do
    order="ours nginx"
    [ $((i % 2)) -eq 0 ] && order="nginx ours"
    for server in $order; do
      echo "repetition $i: $server, $label" >&2
      read -r r c < <("$run" "$server")
      first[$server]+=" $r" second[$server]+=" $c"
    done
  done
}
measure "4 KiB file" small_run rps small_cpu
measure "4 KiB file, keep-alive" keepalive_run keepalive_rps keepalive_errors
measure "${large_mb} MiB file" large_run mbs large_cpu

# Idle again: give the last connections time to close.
sleep 2
rss_after=$(rss_kib)

ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }
verdict() { awk -v r="$1" -v g="$2" 'BEGIN {print (r >= g) ? "met" : "MISSED"}'; }
row() { printf '%-26s %10s %10s %7s  %s\n' "$@"; }
declare -A med
for figure in rps small_cpu keepalive_rps keepalive_errors mbs large_cpu; do
  for server in ours nginx; do
    declare -n list=$figure
    med[$figure.$server]=$(median <<< "${list[$server]}")
  done
done
rps_ratio=$(ratio "${med[rps.ours]}" "${med[rps.nginx]}")
keepalive_ratio=$(ratio "${med[keepalive_rps.ours]}" "${med[keepalive_rps.nginx]}")
mbs_ratio=$(ratio "${med[mbs.ours]}" "${med[mbs.nginx]}")
# Every socket error of every keep-alive run counts, not only the median's.
errors_total() { tr ' ' '\n' | awk '{n += $1} END {print n + 0}'; }
keepalive_errors_ours=$(errors_total <<< "${keepalive_errors[ours]}")
keepalive_errors_nginx=$(errors_total <<< "${keepalive_errors[nginx]}")
errors_verdict=met
[ "$keepalive_errors_ours" -eq 0 ] || errors_verdict=MISSED
rss_goal=8192
rss_verdict=met
[ "$rss_start" -lt "$rss_goal" ] && [ "$rss_after" -lt "$rss_goal" ] || rss_verdict=MISSED

echo
echo "qhservice against nginx $(nginx -v 2>&1 | sed 's/.*\///'): wrk -t1 -c$connections" \
  "-d${seconds}s, $fetches fetches of ${large_mb} MiB per repetition, median of $reps"
row "" ours nginx ratio goal
row "4 KiB file, requests/s" "${med[rps.ours]}" "${med[rps.nginx]}" "$rps_ratio" \
  ">= 1.00 $(verdict "$rps_ratio" 1.0)"
row "  server CPU, us/request" "${med[small_cpu.ours]}" "${med[small_cpu.nginx]}"
row "4 KiB keep-alive, req/s" "${med[keepalive_rps.ours]}" "${med[keepalive_rps.nginx]}" \
  "$keepalive_ratio"
row "  socket errors, all runs" "$keepalive_errors_ours" "$keepalive_errors_nginx" "" "0 $errors_verdict"
row "${large_mb} MiB file, MB/s" "${med[mbs.ours]}" "${med[mbs.nginx]}" "$mbs_ratio" \
  ">= 0.95 $(verdict "$mbs_ratio" 0.95)"
row "  server CPU, ms/GiB" "${med[large_cpu.ours]}" "${med[large_cpu.nginx]}"
row "idle RSS after start, KiB" "$rss_start" "" "" "< $rss_goal"
row "idle RSS after load, KiB" "$rss_after" "" "" "< $rss_goal $rss_verdict"
for figure in rps small_cpu keepalive_rps keepalive_errors mbs large_cpu; do
  declare -n list=$figure
  echo "runs, $figure: ours${list[ours]}; nginx${list[nginx]}"
done
