#!/usr/bin/env bash
# Signed-in against anonymous requests for the same small file in one run.
# Both go to a folder with an access rule (default allow), so the anonymous
# side also runs the access check; the signed-in side adds the password
# verification and the recording of lastlogin/clastlogin.
#   bench/signed_in.sh [seconds per run, default 10]
set -euo pipefail
cd "$(dirname "$0")/.."
secs=${1:-10}
scripts/install-deps.sh bench > /dev/null
build=build-bench-signed
cmake -S . -B $build -DCMAKE_BUILD_TYPE=Release > /dev/null
cmake --build $build -j"$(nproc)" --target qhservice > /dev/null
work=$(mktemp -d)
trap 'kill $pid 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$work"' EXIT
cmake --install $build --prefix "$work/prog" > /dev/null
mkdir -p "$work/files"
head -c 4096 /dev/urandom > "$work/files/small.bin"
port=18093
printf '{const=serverconf}{bindip=127.0.0.1}{bindport=%s}{firstrun=done}\r\n' $port \
  > "$work/prog/settings/system.db.txt"
printf '{virtual=files}{directory=%s}{type=folder}{groups=family}{default=allow}\r\n' \
  "$work/files" > "$work/prog/settings/virtual.db.txt"
# Fifty users, the benchmark user among them, as a family's table might grow.
: > "$work/prog/settings/user.db.txt"
for i in $(seq 1 49); do
  printf '{user=member%s}{password=pw%s}{groups=friends}\r\n' "$i" "$i" >> "$work/prog/settings/user.db.txt"
done
printf '{user=ann}{password=secret}{groups=friends}\r\n' >> "$work/prog/settings/user.db.txt"
QH_REGISTRY_ROOT="$work" "$work/prog/qhservice" -a > /dev/null &
pid=$!
sleep 0.5
auth="Authorization: Basic $(printf 'ann:secret' | base64)"
curl -s -o /dev/null -H "$auth" "http://127.0.0.1:$port/files/small.bin"  # hash the clear-text password once
rate() {
  wrk -t1 -c32 -d"${secs}s" -H 'Connection: close' "$@" "http://127.0.0.1:$port/files/small.bin" |
    awk '/Requests\/sec/ {print $2}'
}
median() { printf '%s\n' "$@" | sort -g | sed -n 2p; }
a=(); s=()
for run in 1 2 3; do
  a+=("$(rate)")
  s+=("$(rate -H "$auth")")
done
anon=$(median "${a[@]}")
signed=$(median "${s[@]}")
printf 'anonymous  %10.0f req/s\nsigned-in  %10.0f req/s\nratio      %10.2f (signed-in / anonymous)\n' \
  "$anon" "$signed" "$(echo "$signed / $anon" | bc -l)"
