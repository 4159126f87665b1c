# Sourced by the benchmark scripts: builds and installs qhservice, writes a
# private nginx configuration, starts both on loopback and stops them again.
# The caller sets `root` (the source folder) and calls bench_begin first.

qh_pid=
nginx_pid=
work=

# bench_begin: a temporary folder in `work`, removed with the servers stopped
# when the script ends.
bench_begin() {
  work=$(mktemp -d)
  trap 'stop_servers; rm -rf "$work"' EXIT
  trap 'exit 130' INT TERM
}

# bench_build BUILD TARGET...: a Release build of the targets.
bench_build() {
  local build=$1
  shift
  echo "building $* in $build" >&2
  [ -f "$build/CMakeCache.txt" ] ||
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release > /dev/null
  grep -q '^CMAKE_BUILD_TYPE:STRING=Release$' "$build/CMakeCache.txt" ||
    echo "warning: $build is not a Release build" >&2
  cmake --build "$build" -j2 --target "$@" > "$build/bench-build.log" 2>&1 ||
    { tail -n 30 "$build/bench-build.log" >&2; exit 1; }
}

# bench_install BUILD PROG PORT [SERVERCONF FIELDS]: a program folder serving on
# 127.0.0.1:PORT.
bench_install() {
  # Only the parts that serve: the desktop programs need not be built for a benchmark.
  local part
  for part in server data; do
    cmake -DCMAKE_INSTALL_PREFIX="$2" -P "$1/$part/cmake_install.cmake" > /dev/null
  done
  printf '{const=serverconf}{bindip=127.0.0.1}{bindport=%s}{firstrun=done}%s\r\n' "$3" "${4:-}" \
    > "$2/settings/system.db.txt"
}

# nginx_config DIR WWW PORT [KEEPALIVE_PORT]: one worker, sendfile, no access
# log, no keep-alive on PORT; keep-alive on KEEPALIVE_PORT when given.
nginx_config() {
  local ngx=$1 www=$2 port=$3 keepalive_port=${4:-}
  mkdir -p "$ngx"
  # The master drops to "nobody" for its worker unless told otherwise; the
  # www folder lies in a private temp folder that only we can read.
  local user_line=
  [ "$(id -u)" -eq 0 ] && user_line="user root root;"
  local keepalive_server=
  [ -n "$keepalive_port" ] && keepalive_server="server {
    listen 127.0.0.1:$keepalive_port;
    keepalive_timeout 65;
    keepalive_requests 1000000;
    root $www;
  }"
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
    listen 127.0.0.1:$port;
    root $www;
  }
  $keepalive_server
}
EOF
}

# Fails when something answers at url already: it would be measured in place of ours.
port_free() {
  ! curl -s -o /dev/null "$1" || { echo "$1 is taken: set BENCH_PORT" >&2; exit 1; }
}

# wait_ready URL PID NAME LOG: until url answers; fails when the process has ended.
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

# start_ours PROG: qhservice -a in the background (qh_pid).
start_ours() {
  QH_REGISTRY_ROOT=$1/registry "$1/qhservice" -a > "$work/qhservice.log" 2>&1 &
  qh_pid=$!
}

# start_nginx DIR: nginx with DIR/nginx.conf in the background (nginx_pid).
start_nginx() {
  nginx -e "$1/error.log" -p "$1/" -c "$1/nginx.conf" > "$work/nginx.log" 2>&1 &
  nginx_pid=$!
}

stop_servers() {
  for pid in $qh_pid $nginx_pid; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  qh_pid= nginx_pid=
}
