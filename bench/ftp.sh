#!/usr/bin/env bash
# FTP transfers: qhservice against vsftpd, both serving the same files on
# loopback, read by curl:
#  - RETR of one large file (1 GiB): MB/s;
#  - LIST of a folder of 10,000 files: listings per second.
# The servers take turns within each repetition, so that load from elsewhere
# hits both alike; the median of the repetitions is printed with the ratio
# ours/vsftpd (above 1: ours is faster).
#
# vsftpd runs with a private configuration: standalone, anonymous read-only
# access rooted at the data folder, sendfile on, no transfer log. It needs
# root (it changes to its "ftp" user) and Debian's "ftp" account.
#
# Usage: bench/ftp.sh [build folder] [repetitions]
# Environment: BENCH_LARGE_MB (1024), BENCH_FILES (10000), BENCH_LISTS (20)
# listings per repetition, BENCH_PORT (18021; vsftpd listens on the next port).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-bench}
reps=${2:-3}
large_mb=${BENCH_LARGE_MB:-1024}
files=${BENCH_FILES:-10000}
lists=${BENCH_LISTS:-20}
our_port=${BENCH_PORT:-18021}
vs_port=$((our_port + 1))

for tool in cmake curl bc vsftpd; do
  command -v "$tool" >/dev/null || [ -x "/usr/sbin/$tool" ] ||
    { echo "$tool missing: scripts/install-deps.sh bench" >&2; exit 1; }
done
[ "$(id -u)" -eq 0 ] || { echo "vsftpd needs root to run" >&2; exit 1; }
id ftp >/dev/null 2>&1 || { echo "the ftp account is missing (it comes with vsftpd)" >&2; exit 1; }
vsftpd_bin=$(command -v vsftpd || echo /usr/sbin/vsftpd)

echo "building qhservice in $build" >&2
[ -f "$build/CMakeCache.txt" ] ||
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release > /dev/null
grep -q '^CMAKE_BUILD_TYPE:STRING=Release$' "$build/CMakeCache.txt" ||
  echo "warning: $build is not a Release build" >&2
cmake --build "$build" -j2 --target qhservice > "$build/bench-ftp-build.log" 2>&1 ||
  { tail -n 30 "$build/bench-ftp-build.log" >&2; exit 1; }

work=$(mktemp -d)
# vsftpd reads the files as its ftp user.
chmod 755 "$work"
qh_pid=
vs_pid=
stop_servers() {
  for pid in $qh_pid $vs_pid; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  qh_pid= vs_pid=
}
trap 'stop_servers; rm -rf "$work"' EXIT
trap 'exit 130' INT TERM

data=$work/data
mkdir -p "$data/many" "$work/empty"
echo "writing the ${large_mb} MiB file and ${files} small files" >&2
head -c "${large_mb}M" /dev/urandom > "$data/large.bin"
large_bytes=$(stat -c %s "$data/large.bin")
(cd "$data/many" && seq -f "file%05g.txt" 1 "$files" | xargs touch)

prog=$work/prog
cmake --install "$build" --prefix "$prog" > /dev/null
printf '{const=serverconf}{bindip=127.0.0.1}{bindport=0}{firstrun=done}\r\n{const=ftpserverconf}{bindip=127.0.0.1}{bindport=%s}{rootdir=%s}{ipdefault=allow}{iplist=}\r\n' \
  "$our_port" "$work/empty" > "$prog/settings/system.db.txt"
printf '{virtual=data}{directory=%s}{type=download}{default=allow}\r\n' "$data" \
  > "$prog/settings/ftpfolders.db.txt"

cat > "$work/vsftpd.conf" <<EOF2
listen=YES
listen_address=127.0.0.1
listen_port=$vs_port
background=NO
anonymous_enable=YES
no_anon_password=YES
anon_root=$data
local_enable=NO
write_enable=NO
seccomp_sandbox=NO
secure_chroot_dir=$work/empty
xferlog_enable=NO
use_sendfile=YES
max_clients=0
EOF2

start_servers() {
  QH_REGISTRY_ROOT=$work/registry "$prog/qhservice" -a > "$work/qh.out" 2>&1 &
  qh_pid=$!
  "$vsftpd_bin" "$work/vsftpd.conf" > "$work/vsftpd.out" 2>&1 &
  vs_pid=$!
  for _ in $(seq 100); do
    curl -s -o /dev/null "ftp://127.0.0.1:$our_port/" && curl -s -o /dev/null "ftp://127.0.0.1:$vs_port/" && return
    sleep 0.1
  done
  echo "a server did not start:" >&2
  cat "$work/qh.out" "$work/vsftpd.out" >&2
  exit 1
}

# Seconds taken by a command.
timed() {
  local start end
  start=$(date +%s.%N)
  "$@"
  end=$(date +%s.%N)
  echo "$end - $start" | bc -l
}

retr() { curl -s -o /dev/null "$1"; }
list_many() {
  for _ in $(seq "$lists"); do curl -s -o /dev/null "$1"; done
}

median() { sort -g | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }

start_servers
# Both answer a first listing before the clock runs (folder caches warm alike).
retr "ftp://127.0.0.1:$our_port/data/many/"
retr "ftp://127.0.0.1:$vs_port/many/"
ours_retr= vs_retr= ours_list= vs_list=
for rep in $(seq "$reps"); do
  echo "repetition $rep of $reps" >&2
  t=$(timed retr "ftp://127.0.0.1:$our_port/data/large.bin"); ours_retr+="$(echo "$large_bytes / $t / 1000000" | bc -l)"$'\n'
  t=$(timed retr "ftp://127.0.0.1:$vs_port/large.bin"); vs_retr+="$(echo "$large_bytes / $t / 1000000" | bc -l)"$'\n'
  t=$(timed list_many "ftp://127.0.0.1:$our_port/data/many/"); ours_list+="$(echo "$lists / $t" | bc -l)"$'\n'
  t=$(timed list_many "ftp://127.0.0.1:$vs_port/many/"); vs_list+="$(echo "$lists / $t" | bc -l)"$'\n'
done
# The listings are the same size, so a short one would show here.
ours_lines=$(curl -s "ftp://127.0.0.1:$our_port/data/many/" | wc -l)
vs_lines=$(curl -s "ftp://127.0.0.1:$vs_port/many/" | wc -l)
stop_servers

o_r=$(printf '%s' "$ours_retr" | median); v_r=$(printf '%s' "$vs_retr" | median)
o_l=$(printf '%s' "$ours_list" | median); v_l=$(printf '%s' "$vs_list" | median)
printf 'RETR %s MiB:   ours %8.1f MB/s   vsftpd %8.1f MB/s   ratio %.2f (goal >= 1.0)\n' \
  "$large_mb" "$o_r" "$v_r" "$(echo "$o_r / $v_r" | bc -l)"
printf 'LIST %s files: ours %8.1f /s     vsftpd %8.1f /s     ratio %.2f (lines: %s and %s)\n' \
  "$files" "$o_l" "$v_l" "$(echo "$o_l / $v_l" | bc -l)" "$ours_lines" "$vs_lines"
