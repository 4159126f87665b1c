#!/usr/bin/env bash
# Static files over HTTP and HTTPS: qhservice against nginx (one worker,
# sendfile on, no access log), both serving the same www folder on loopback.
# One run prints, ours beside nginx:
#  - a 4 KiB file under load from wrk (1 thread): requests/s and the CPU time
#    per request of the serving process (ours, nginx's worker; less disturbed
#    by other load on the machine than the rates), one request per connection
#    ("GET /small.bin HTTP/1.0" with "Connection: close") and with keep-alive
#    (wrk's own HTTP/1.1 requests on persistent connections), over plain HTTP
#    and over HTTPS; the socket errors of the keep-alive runs, which must be 0;
#  - a 1 GiB file fetched whole by curl several times in a row: MB/s;
#  - the system calls per keep-alive request, from `strace -c -f` on the
#    serving process during a short run on one connection (which calls);
#  - the resident memory (VmRSS): idle after start (HTTPS configured), with
#    1,000 idle keep-alive connections open and after they have closed, and
#    after 1 million keep-alive requests;
#  - idle wake-ups per minute: the times the processes' threads were put on a
#    processor (/proc/PID/task/*/schedstat) while nothing asks anything.
# The servers take turns within each repetition, so that load from elsewhere
# hits both alike; the median of the repetitions is printed with the ratio
# ours/nginx (above 1: ours is faster or cheaper).
#
# Usage: bench/http.sh [build folder] [repetitions]
# Environment: BENCH_SECONDS (10) per wrk run, BENCH_CONNECTIONS (32),
# BENCH_LARGE_MB (1024), BENCH_LARGE_FETCHES (3) per repetition,
# BENCH_REQUESTS (1000000) keep-alive requests before the memory figure,
# BENCH_IDLE_CONNECTIONS (1000), BENCH_IDLE_SECONDS (30) of idle watching,
# BENCH_PORT (18081; ours takes it and the next, nginx the two after).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-bench}
reps=${2:-3}
seconds=${BENCH_SECONDS:-10}
connections=${BENCH_CONNECTIONS:-32}
large_mb=${BENCH_LARGE_MB:-1024}
fetches=${BENCH_LARGE_FETCHES:-3}
requests=${BENCH_REQUESTS:-1000000}
idle_connections=${BENCH_IDLE_CONNECTIONS:-1000}
idle_seconds=${BENCH_IDLE_SECONDS:-30}
our_port=${BENCH_PORT:-18081}
our_tls_port=$((our_port + 1))
nginx_port=$((our_port + 2))
nginx_tls_port=$((our_port + 3))

for tool in cmake wrk nginx curl openssl strace python3; do
  command -v "$tool" >/dev/null || { echo "$tool missing: scripts/install-deps.sh bench" >&2; exit 1; }
done
# The idle connections are descriptors on both ends.
ulimit -n "$(ulimit -Hn)" 2>/dev/null || true

# shellcheck source=bench/servers.sh
. "$root/bench/servers.sh"
bench_begin
bench_build "$build" qhservice

prog=$work/prog
www=$prog/www
# Both servers show the same certificate: an ECDSA P-256 key.
mkdir -p "$work/tls"
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 \
  -subj /CN=localhost -keyout "$work/tls/key.pem" -out "$work/tls/cert.pem" 2>/dev/null
bench_install "$build" "$prog" "$our_port" \
  "{httpsport=$our_tls_port}{httpscert=$work/tls/cert.pem}{httpskey=$work/tls/key.pem}"
head -c 4096 /dev/urandom > "$www/small.bin"
echo "writing the ${large_mb} MiB file" >&2
head -c "${large_mb}M" /dev/urandom > "$www/large.bin"
large_bytes=$(stat -c %s "$www/large.bin")

# nginx: a private prefix holding its configuration, pid, logs and temp
# folders; one server, plain and TLS, keep-alive on (the close runs ask for
# the close themselves), room for the idle connections. TLS 1.3 is named:
# nginx before 1.23.4 leaves it out by default, and a TLS 1.2 handshake costs
# less than half of a TLS 1.3 one with OpenSSL 3, so the two would not be
# compared like for like.
ngx=$work/nginx
nginx_config "$ngx" "$www" "$nginx_port"
sed -i -e "s/worker_connections 1024;/worker_connections $((idle_connections + 1024));/" \
  -e "s/keepalive_timeout 0;/keepalive_timeout 65;\n  keepalive_requests $((requests * 2));/" \
  -e "s|^  server {|  server {\n    listen 127.0.0.1:$nginx_tls_port ssl;\n    ssl_certificate $work/tls/cert.pem;\n    ssl_certificate_key $work/tls/key.pem;\n    ssl_protocols TLSv1.2 TLSv1.3;|" \
  "$ngx/nginx.conf"

cat > "$work/close.lua" <<'LUA'
local req
function init(args)
  req = "GET " .. wrk.path .. " HTTP/1.0\r\nHost: " .. wrk.host .. ":" .. wrk.port ..
        "\r\nConnection: close\r\n\r\n"
end
function request() return req end
LUA
# Keep-alive requests until BENCH_COUNT answers have come (one thread); wrk
# ends there, not at the end of its duration.
cat > "$work/count.lua" <<'LUA'
local left = tonumber(os.getenv("BENCH_COUNT"))
function response(status, headers, body)
  left = left - 1
  if left <= 0 then os.exit(0) end
end
LUA

declare -A base=([ours]=http://127.0.0.1:$our_port [nginx]=http://127.0.0.1:$nginx_port)
declare -A tls_base=([ours]=https://127.0.0.1:$our_tls_port [nginx]=https://127.0.0.1:$nginx_tls_port)
for server in ours nginx; do port_free "${base[$server]}/"; port_free "${tls_base[$server]}/"; done
start_ours "$prog"
start_nginx "$ngx"
wait_ready "${base[ours]}/small.bin" "$qh_pid" qhservice "$work/qhservice.log"
wait_ready "${base[nginx]}/small.bin" "$nginx_pid" nginx "$ngx/error.log"
# The process that does the serving: ours, and nginx's one worker.
declare -A serving=([ours]=$qh_pid [nginx]=$(pgrep -P "$nginx_pid" | head -n1))
[ -n "${serving[nginx]}" ] || { echo "nginx has no worker process" >&2; exit 1; }
# Every process that could wake up: ours, nginx's master and worker.
declare -A processes=([ours]=$qh_pid [nginx]="$nginx_pid ${serving[nginx]}")
rss_kib() { awk '/^VmRSS:/ {print $2}' "/proc/${serving[$1]}/status"; }

# Both must send the very bytes of the file before their speed means anything.
for server in ours nginx; do
  for url in "${base[$server]}" "${tls_base[$server]}"; do
    curl -skf "$url/small.bin" | cmp -s - "$www/small.bin" ||
      { echo "$server sends a wrong small.bin at $url" >&2; exit 1; }
  done
done
# Both must shake hands with the same protocol version: TLS 1.3 costs more.
declare -A tls_version
for server in ours nginx; do
  tls_version[$server]=$(openssl s_client -connect "${tls_base[$server]#https://}" </dev/null 2>/dev/null |
    awk '/^New,/ && !v {sub(",", "", $2); v = $2} END {print v}') || true
done
[ "${tls_version[ours]}" = "${tls_version[nginx]}" ] ||
  { echo "ours speaks ${tls_version[ours]}, nginx ${tls_version[nginx]}" >&2; exit 1; }
declare -A rss_idle rss_open rss_closed rss_loaded
for server in ours nginx; do rss_idle[$server]=$(rss_kib "$server"); done

# 1,000 idle keep-alive connections from 100 loopback addresses, each after
# one answer; the RSS with them open and once the server has let go of them
# all (its descriptors back to what they were, and a second more).
cat > "$work/idle_connections.py" <<'PY'
import os, socket, sys, time
port, count, pid = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
def rss():
    with open(f"/proc/{pid}/status") as f:
        return next(l.split()[1] for l in f if l.startswith("VmRSS:"))
def descriptors():
    return len(os.listdir(f"/proc/{pid}/fd"))
request = b"GET /small.bin HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"
before = descriptors()
sockets = []
for i in range(count):
    # From many loopback addresses, as from many machines: a server may
    # well bound what one address holds.
    s = socket.create_connection(("127.0.0.1", port),
                                 source_address=(f"127.0.1.{i % 100 + 1}", 0))
    s.sendall(request)
    answer = b""
    while not answer.endswith(b"\r\n\r\n") and b"\r\n\r\n" not in answer:
        answer += s.recv(65536)
    head, _, body = answer.partition(b"\r\n\r\n")
    length = int(next(l.split(b":")[1] for l in head.split(b"\r\n")
                      if l.lower().startswith(b"content-length:")))
    while len(body) < length:
        body += s.recv(65536)
    sockets.append(s)
time.sleep(1)
open_rss = rss()
for s in sockets:
    s.close()
for _ in range(300):
    if descriptors() <= before:
        break
    time.sleep(0.1)
time.sleep(1)
print(open_rss, rss())
PY
declare -A idle_ports=([ours]=$our_port [nginx]=$nginx_port)
for server in ours nginx; do
  echo "$idle_connections idle connections: $server" >&2
  read -r rss_open[$server] rss_closed[$server] < <(python3 "$work/idle_connections.py" \
    "${idle_ports[$server]}" "$idle_connections" "${serving[$server]}")
done

# CPU time (user and system, in seconds) that the serving process of a server has used.
ticks_per_second=$(getconf CLK_TCK)
cpu_seconds() {
  awk -v hz="$ticks_per_second" '{printf "%.2f\n", ($14 + $15) / hz}' "/proc/${serving[$1]}/stat"
}

# One wrk run: wrk_run SERVER URL [close] [seconds]: "requests/s
# CPU-microseconds/request socket-errors" of the server; wrk's complaints go
# to stderr.
wrk_run() {
  local out before after script=()
  [ "${3:-}" = close ] && script=(-s "$work/close.lua")
  before=$(cpu_seconds "$1")
  out=$(wrk -t1 -c"$connections" -d"${4:-$seconds}s" --timeout 5s "${script[@]}" "$2/small.bin")
  after=$(cpu_seconds "$1")
  grep -E 'Non-2xx' <<< "$out" | sed "s/^/$1: /" >&2 || true
  awk -v cpu="$(awk -v a="$before" -v b="$after" 'BEGIN {print b - a}')" '
    /requests in/ {n = $1} /^Requests\/sec:/ {rps = $2}
    /Socket errors:/ {gsub(",", ""); errors = $4 + $6 + $8 + $10}
    END {printf "%.0f %.1f %d\n", rps, cpu * 1e6 / n, errors}' <<< "$out"
}
small_run() { wrk_run "$1" "${base[$1]}" close; }
keepalive_run() { wrk_run "$1" "${base[$1]}"; }
tls_small_run() { wrk_run "$1" "${tls_base[$1]}" close; }
tls_keepalive_run() { wrk_run "$1" "${tls_base[$1]}"; }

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
    split(cpu, c, " "); printf "%.0f %.0f 0\n", b / t / 1e6, (c[2] - c[1]) * 1000 * 2^30 / b}'
}

median() { tr ' ' '\n' | sed '/^$/d' | sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }

# A short run each to fill caches and settle the servers.
for server in ours nginx; do
  wrk_run "$server" "${base[$server]}" close 1 > /dev/null
  wrk_run "$server" "${tls_base[$server]}" "" 1 > /dev/null
done

# Per run and server: lists of figures, one per repetition, in
# figures[RUN.rate|cost|errors.SERVER].
declare -A figures
# One run per server and repetition, the servers taking turns: measure RUN LABEL
measure() {
  local run=$1 label=$2 i server r c e order
  for i in $(seq "$reps"); do
    order="ours nginx"
    [ $((i % 2)) -eq 0 ] && order="nginx ours"
    for server in $order; do
      echo "repetition $i: $server, $label" >&2
      read -r r c e < <("${run}_run" "$server")
      figures[$run.rate.$server]+=" $r"
      figures[$run.cost.$server]+=" $c"
      figures[$run.errors.$server]+=" $e"
    done
  done
}
runs=(small keepalive tls_small tls_keepalive large)
measure small "4 KiB file"
measure keepalive "4 KiB file, keep-alive"
measure tls_small "4 KiB file over HTTPS"
measure tls_keepalive "4 KiB file over HTTPS, keep-alive"
measure large "${large_mb} MiB file"

# System calls per keep-alive request: strace counts the serving process's
# calls during a short run on one connection; wrk counts the requests.
cat > "$work/syscalls.awk" <<'AWK'
# strace -c's table and the request count: "calls/request name=calls ...".
$NF == "total" {total = $4}
$1 ~ /^[0-9.]+$/ && NF >= 5 && $NF != "total" {
  calls[$NF] = $4
}
END {
  line = sprintf("%.1f", total / requests)
  for (name in calls) if (calls[name] / requests >= 0.05)
    line = line sprintf(" %s=%.2f", name, calls[name] / requests)
  print line
}
AWK
declare -A syscalls
# The loads before have ended a few seconds ago: their connections are closed
# and what a server does once they are gone is done.
sleep 3
for server in ours nginx; do
  echo "system calls: $server" >&2
  strace -c -f -q -o "$work/strace.$server" -p "${serving[$server]}" &
  strace_pid=$!
  sleep 1
  out=$(wrk -t1 -c1 -d2s "${base[$server]}/small.bin")
  kill -INT "$strace_pid"
  wait "$strace_pid" || true
  n=$(awk '/requests in/ {print $1}' <<< "$out")
  syscalls[$server]=$(awk -v requests="$n" -f "$work/syscalls.awk" "$work/strace.$server")
done

# Memory after many keep-alive requests.
for server in ours nginx; do
  echo "$requests keep-alive requests: $server" >&2
  BENCH_COUNT=$requests wrk -t1 -c"$connections" -d3600s --timeout 5s -s "$work/count.lua" \
    "${base[$server]}/small.bin" > /dev/null
done
sleep 2
for server in ours nginx; do rss_loaded[$server]=$(rss_kib "$server"); done

# Idle wake-ups: how often the threads of each server's processes were put on
# a processor (the third figure of schedstat) while nothing happens.
wakeups() {
  local pid task total=0
  for pid in $1; do
    for task in /proc/"$pid"/task/*/schedstat; do
      total=$((total + $(awk '{print $3}' "$task")))
    done
  done
  echo "$total"
}
echo "watching the idle servers for ${idle_seconds} s" >&2
declare -A wake_before wake_per_minute
for server in ours nginx; do wake_before[$server]=$(wakeups "${processes[$server]}"); done
sleep "$idle_seconds"
for server in ours nginx; do
  wake_per_minute[$server]=$(( ($(wakeups "${processes[$server]}") - ${wake_before[$server]}) * 60 / idle_seconds ))
done

ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }
verdict() { awk -v r="$1" -v g="$2" 'BEGIN {print (r >= g) ? "met" : "MISSED"}'; }
at_most() { awk -v v="$1" -v g="$2" 'BEGIN {print (v <= g) ? "met" : "MISSED"}'; }
# A figure in KiB under a goal in MiB, judged as printed: 16.0 is not under 16.
under_mib() { awk -v k="$1" -v g="$2" 'BEGIN {print (sprintf("%.1f", k / 1024) + 0 < g) ? "met" : "MISSED"}'; }
row() { printf '%-34s %10s %10s %7s  %s\n' "$@"; }
declare -A med
for run in "${runs[@]}"; do
  for figure in rate cost; do
    for server in ours nginx; do
      med[$run.$figure.$server]=$(median <<< "${figures[$run.$figure.$server]}")
    done
  done
done
# Every socket error of every keep-alive run counts, not only the median's.
errors_total() { tr ' ' '\n' | awk '{n += $1} END {print n + 0}'; }
rate_rows() {  # RUN LABEL GOAL
  local r c
  r=$(ratio "${med[$1.rate.ours]}" "${med[$1.rate.nginx]}")
  # CPU per request: nginx's over ours, so that above 1 is ours cheaper.
  c=$(ratio "${med[$1.cost.nginx]}" "${med[$1.cost.ours]}")
  row "$2, requests/s" "${med[$1.rate.ours]}" "${med[$1.rate.nginx]}" "$r" \
    ">= $3 $(verdict "$r" "$3")"
  row "  server CPU, us/request" "${med[$1.cost.ours]}" "${med[$1.cost.nginx]}" "$c" \
    "$( [ "$3" = 1.0 ] && echo ">= 1.0 $(verdict "$c" 1.0)")"
}
mib() { awk -v k="$1" 'BEGIN {printf "%.1f", k / 1024}'; }

echo
echo "qhservice against nginx $(nginx -v 2>&1 | sed 's/.*\///'): wrk -t1 -c$connections" \
  "-d${seconds}s, $fetches fetches of ${large_mb} MiB per repetition, median of $reps," \
  "HTTPS over ${tls_version[ours]}"
row "" ours nginx ratio goal
rate_rows small "4 KiB file" 1.2
rate_rows keepalive "4 KiB keep-alive" 1.0
keepalive_errors=$(errors_total <<< "${figures[keepalive.errors.ours]} ${figures[tls_keepalive.errors.ours]}")
row "  socket errors, keep-alive runs" "$keepalive_errors" \
  "$(errors_total <<< "${figures[keepalive.errors.nginx]} ${figures[tls_keepalive.errors.nginx]}")" \
  "" "0 $( [ "$keepalive_errors" -eq 0 ] && echo met || echo MISSED)"
rate_rows tls_small "4 KiB over HTTPS" 1.2
rate_rows tls_keepalive "4 KiB HTTPS keep-alive" 1.0
large_ratio=$(ratio "${med[large.rate.ours]}" "${med[large.rate.nginx]}")
row "${large_mb} MiB file, MB/s" "${med[large.rate.ours]}" "${med[large.rate.nginx]}" \
  "$large_ratio" ">= 0.95 $(verdict "$large_ratio" 0.95)"
row "  server CPU, ms/GiB" "${med[large.cost.ours]}" "${med[large.cost.nginx]}"
row "system calls/keep-alive request" "${syscalls[ours]%% *}" "${syscalls[nginx]%% *}" "" \
  "<= 6 $(at_most "${syscalls[ours]%% *}" 6)"
row "RSS idle, MiB" "$(mib "${rss_idle[ours]}")" "$(mib "${rss_idle[nginx]}")" "" \
  "< 8 $(under_mib "${rss_idle[ours]}" 8)"
row "  $idle_connections idle connections open" "$(mib "${rss_open[ours]}")" \
  "$(mib "${rss_open[nginx]}")"
row "  after they closed" "$(mib "${rss_closed[ours]}")" "$(mib "${rss_closed[nginx]}")" "" \
  "idle+1 $(at_most "${rss_closed[ours]}" $((rss_idle[ours] + 1024)))"
row "  after $requests requests" "$(mib "${rss_loaded[ours]}")" "$(mib "${rss_loaded[nginx]}")" \
  "" "< 16 $(under_mib "${rss_loaded[ours]}" 16)"
row "idle wake-ups per minute" "${wake_per_minute[ours]}" "${wake_per_minute[nginx]}"
echo "system calls per keep-alive request (wrk -c1, strace -c -f):"
for server in ours nginx; do echo "  $server: ${syscalls[$server]}"; done
for run in "${runs[@]}"; do
  for figure in rate cost; do
    echo "runs, $run $figure: ours${figures[$run.$figure.ours]}; nginx${figures[$run.$figure.nginx]}"
  done
done
