#!/usr/bin/env bash
# What handing a request to a plug-in costs: a trivial plug-in page against a
# static file of the same size, in one run, both anonymous.
#   bench/plugin.sh [seconds per run, default 10]
set -euo pipefail
cd "$(dirname "$0")/.."
secs=${1:-10}
scripts/install-deps.sh bench > /dev/null
build=build-bench-plugin
cmake -S . -B $build -DCMAKE_BUILD_TYPE=Release > /dev/null
cmake --build $build -j"$(nproc)" > /dev/null
work=$(mktemp -d)
trap 'kill $pid 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$work"' EXIT
cmake --install $build --prefix "$work/prog" > /dev/null
mkdir -p "$work/prog/plugins/testplug" "$work/files"
cp "$build/tests/plugins/libqh_test_plugin.so" "$work/prog/plugins/testplug/libtestplug.so"
printf '{record=server}{plugindll=libtestplug.so}\r\n{profile=security}{default=allow}\r\n' \
  > "$work/prog/plugins/testplug/settings.plugin.txt"
port=18094
printf '{const=serverconf}{bindip=127.0.0.1}{bindport=%s}{firstrun=done}\r\n' $port \
  > "$work/prog/settings/system.db.txt"
printf '{virtual=files}{directory=%s}{type=folder}{default=allow}\r\n' "$work/files" \
  > "$work/prog/settings/virtual.db.txt"
: > "$work/prog/settings/user.db.txt"
# The plug-in answers "users=0"; the static file holds as many bytes.
printf 'users=0' > "$work/files/same.txt"
QH_REGISTRY_ROOT="$work" "$work/prog/qhservice" -a > /dev/null &
pid=$!
sleep 0.5
rate() {
  wrk -t1 -c32 -d"${secs}s" -H 'Connection: close' "http://127.0.0.1:$port$1" |
    awk '/Requests\/sec/ {print $2}'
}
median() { printf '%s\n' "$@" | sort -g | sed -n 2p; }
f=(); p=()
for run in 1 2 3; do
  f+=("$(rate /files/same.txt)")
  p+=("$(rate /testplug/stream)")
done
file=$(median "${f[@]}")
plug=$(median "${p[@]}")
printf 'static file  %10.0f req/s\nplug-in page %10.0f req/s\nratio        %10.2f (plug-in / file)\n' \
  "$file" "$plug" "$(echo "$plug / $file" | bc -l)"
