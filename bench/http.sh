#!/usr/bin/env bash
# Static files over HTTP: qhservice against nginx (one worker, no keep-alive,
# sendfile on, no access log), both serving the same www folder on loopback.
#  - a 4 KiB file under load from wrk (1 thread, one request per connection):
#    requests per second;
#  - a 1 GiB file fetched whole by curl several times in a row: MB/s;
#  - for both, the CPU time the serving process spent (ours, nginx's worker),
#    which other load on the machine disturbs less than the rates;
#  - the idle resident memory (VmRSS) of qhservice after start and after the load.
# The servers take turns within each repetition, so that load from elsewhere
# hits both alike; the median of the repetitions is printed with the ratio
# ours/nginx (above 1: ours is faster).
#
# wrk sends "GET /small.bin HTTP/1.0" with "Connection: close". Our server
# answers every request and then closes, but it answers in the request's own
# version and without a Connection line; to an HTTP/1.1 request wrk would take
# that answer for a kept-alive one and count every close as a read error.
# With HTTP/1.0 both servers' answers say plainly that the connection ends.
#
# Usage: bench/http.sh [build folder] [repetitions]
# Environment: BENCH_SECONDS (10) per wrk run, BENCH_CONNECTIONS (32),
# BENCH_LARGE_MB (1024), BENCH_LARGE_FETCHES (3) per repetition,
# BENCH_PORT (18081; nginx listens on the next port).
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

for tool in cmake wrk nginx curl; do
  command -v "$tool" >/dev/null || { echo "$tool missing: scripts/install-deps.sh bench" >&2; exit 1; }
done

echo "building qhservice in $build" >&2
[ -f "$build/CMakeCache.txt" ] ||
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release > /dev/null
grep -q '^CMAKE_BUILD_TYPE:STRING=Release$' "$build/CMakeCache.txt" ||
  echo "warning: $build is not a Release build" >&2
cmake --build "$build" -j2 --target qhservice > "$build/bench-http-build.log" 2>&1 ||
  { tail -n 30 "$build/bench-http-build.log" >&2; exit 1; }

work=$(mktemp -d)
qh_pid=
nginx_pid=
stop_servers() {
  for pid in $qh_pid $nginx_pid; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  qh_pid= nginx_pid=
}
trap 'stop_servers; rm -rf "$work"' EXIT
trap 'exit 130' INT TERM

prog=$work/prog
www=$prog/www
cmake --install "$build" --prefix "$prog" > /dev/null
printf '{const=serverconf}{bindip=127.0.0.1}{bindport=%s}{firstrun=done}\r\n' "$our_port" \
  > "$prog/settings/system.db.txt"
head -c 4096 /dev/urandom > "$www/small.bin"
echo "writing the ${large_mb} MiB file" >&2
head -c "${large_mb}M" /dev/urandom > "$www/large.bin"
large_bytes=$(stat -c %s "$www/large.bin")

# nginx: a private prefix holding its configuration, pid, logs and temp folders.
ngx=$work/nginx
mkdir -p "$ngx"
# The master drops to "nobody" for its worker unless told otherwise; the
# www folder lies in a private temp folder that only we can read.
user_line=
[ "$(id -u)" -eq 0 ] && user_line="user root root;"
cat > "$ngx/nginx.conf" <<EOF
worker_processes 1;
daemon off;
$user_line
pid $ngx/nginx.pid;
error_log $ngx/error.log;
events { worker_connections 1024; }
http {
  access_log off;
  sendfile on;
  keepalive_timeout 0;
  default_type application/octet-stream;
  client_body_temp_path $ngx/body;
  proxy_temp_path $ngx/proxy;
  fastcgi_temp_path $ngx/fastcgi;
  uwsgi_temp_path $ngx/uwsgi;
  scgi_temp_path $ngx/scgi;
  server {
    listen 127.0.0.1:$nginx_port;
    root $www;
  }
}
EOF

cat > "$work/close.lua" <<'EOF'
local req
function init(args)
  req = "GET " .. wrk.path .. " HTTP/1.0\r\nHost: " .. wrk.host .. ":" .. wrk.port ..
        "\r\nConnection: close\r\n\r\n"
end
function request() return req end
EOF

# Waits until url answers; fails when the server process has ended.
wait_ready() {
  local url=$1 pid=$2 name=$3 log=$4
  for _ in $(seq 100); do
    curl -s -o /dev/null "$url" && return 0
    kill -0 "$pid" 2>/dev/null || { echo "$name did not start:" >&2; cat "$log" >&2; exit 1; }
    sleep 0.1
  done
  echo "$name does not answer at $url" >&2
  exit 1
}

declare -A base=([ours]=http://127.0.0.1:$our_port [nginx]=http://127.0.0.1:$nginx_port)
# Whatever answers on a port before we start would be measured in place of our server.
for server in ours nginx; do
  ! curl -s -o /dev/null "${base[$server]}/" ||
    { echo "${base[$server]} is taken: set BENCH_PORT" >&2; exit 1; }
done
QH_REGISTRY_ROOT=$prog/registry "$prog/qhservice" -a > "$work/qhservice.log" 2>&1 &
qh_pid=$!
nginx -e "$ngx/error.log" -p "$ngx/" -c "$ngx/nginx.conf" > "$work/nginx.log" 2>&1 &
nginx_pid=$!
wait_ready "${base[ours]}/small.bin" "$qh_pid" qhservice "$work/qhservice.log"
wait_ready "${base[nginx]}/small.bin" "$nginx_pid" nginx "$ngx/error.log"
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
declare -A rps small_cpu mbs large_cpu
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
measure "${large_mb} MiB file" large_run mbs large_cpu

# Idle again: give the last connections time to close.
sleep 2
rss_after=$(rss_kib)

ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }
verdict() { awk -v r="$1" -v g="$2" 'BEGIN {print (r >= g) ? "met" : "MISSED"}'; }
row() { printf '%-26s %10s %10s %7s  %s\n' "$@"; }
declare -A med
for figure in rps small_cpu mbs large_cpu; do
  for server in ours nginx; do
    declare -n list=$figure
    med[$figure.$server]=$(median <<< "${list[$server]}")
  done
done
rps_ratio=$(ratio "${med[rps.ours]}" "${med[rps.nginx]}")
mbs_ratio=$(ratio "${med[mbs.ours]}" "${med[mbs.nginx]}")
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
row "${large_mb} MiB file, MB/s" "${med[mbs.ours]}" "${med[mbs.nginx]}" "$mbs_ratio" \
  ">= 0.95 $(verdict "$mbs_ratio" 0.95)"
row "  server CPU, ms/GiB" "${med[large_cpu.ours]}" "${med[large_cpu.nginx]}"
row "idle RSS after start, KiB" "$rss_start" "" "" "< $rss_goal"
row "idle RSS after load, KiB" "$rss_after" "" "" "< $rss_goal $rss_verdict"
for figure in rps small_cpu mbs large_cpu; do
  declare -n list=$figure
  echo "runs, $figure: ours${list[ours]}; nginx${list[nginx]}"
done
