#!/usr/bin/env bash
# qhsetup -i, an upgrade and -u over a real installed program folder, under a
# virtual X server (the upgrade question is answered with xdotool).
# Usage: tests/integration/setup_install.sh <build folder>
set -euo pipefail
build=$(realpath "${1:-build}")
work=$(mktemp -d /tmp/qh-setup-e2e-XXXXXX)
cleanup() {
  kill $(jobs -p) 2>/dev/null || true
  # A server started by the upgrade, when the removal did not get to stop it.
  [ -f "$prog/var/qhservice.pid" ] && kill "$(cat "$prog/var/qhservice.pid")" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
prog=$work/prog
export QH_REGISTRY_ROOT=$work/reg QH_AUTOSTART_DIR=$work/autostart
mkdir -p "$QH_AUTOSTART_DIR"
cmake --install "$build" --prefix "$prog" >/dev/null
# The server started by the upgrade listens on ports the system chooses, not on 80 and 21.
sed -i "s/{bindport=80}/{bindport=0}/; s/{bindport=21}/{bindport=0}/" \
  "$prog/settings/system.db.txt"
fail() { echo "FAIL: $*"; echo "--- log.txt"; cat "$prog/log.txt" 2>/dev/null; exit 1; }
wait_for() {  # wait_for <seconds> <command...>
  local n=$(( $1 * 10 )); shift
  for _ in $(seq "$n"); do "$@" && return 0; sleep 0.1; done
  return 1
}
# The work is done at the line "end"; an upgrade may note after it that it
# could not ask the server to reload (it listens on a port of its own here).
log_ends() { tr -d '\r' 2>/dev/null < "$prog/log.txt" | grep -qx end; }
stage() {
  mkdir -p "$prog/exe_/plugins/rooms"
  cp "$prog/qhservice" "$prog/exe_/qhservice"
  echo "$1" > "$prog/exe_/release.txt"
  echo "$1" > "$prog/exe_/plugins/rooms/release.txt"
}

echo "== fresh install"
stage one
rm -f "$prog/log.txt"
"$prog/qhsetup" -i & pid=$!
wait_for 20 log_ends || fail "install did not finish"
grep -q "^Exec=$prog/qhservice -a" "$QH_AUTOSTART_DIR/Quillhaven.desktop" || fail "no autostart entry"
grep -qF "{name=appdir}{value=$prog/}" "$QH_REGISTRY_ROOT/machine.reg.txt" || fail "no appdir"
[ "$(cat "$prog/release.txt")" = one ] || fail "staged file not moved"
[ "$(cat "$prog/plugins/rooms/release.txt")" = one ] || fail "staged plug-in file not moved"
[ ! -e "$prog/exe_" ] || fail "staging folder left behind"
wait_for 10 xdotool search --name "^Quillhaven \(" >/dev/null || fail "basic configuration not shown"
kill $pid; wait $pid 2>/dev/null || true
tr -d '\r' < "$prog/log.txt" | paste -sd'|' | sed 's/^/   log: /'

echo "== upgrade over the autostart entry (Yes: upgrade)"
stage two
rm -f "$prog/log.txt"
"$prog/qhsetup" -i & pid=$!
wait_for 20 xdotool search --name "^Upgrade Quillhaven\?$" >/dev/null || fail "no upgrade question"
box=$(xdotool search --name "^Upgrade Quillhaven\?$" | tail -1)
xdotool windowfocus --sync "$box"
xdotool key Return
wait_for 20 log_ends || fail "upgrade did not finish"
[ "$(cat "$prog/release.txt")" = two ] || fail "upgrade did not replace the file"
wait_for 10 pgrep -f "^$prog/qhservice -a" >/dev/null || fail "server not started again"
wait_for 10 xdotool search --name "^Config Quillhaven$" >/dev/null || fail "content wizard not shown"
kill $pid; wait $pid 2>/dev/null || true
tr -d '\r' < "$prog/log.txt" | paste -sd'|' | sed 's/^/   log: /'

echo "== removal (-u), plug-in files cleared"
rm -f "$prog/log.txt"
"$prog/qhsetup" -u & pid=$!
wait_for 20 log_ends || fail "removal did not finish"
[ ! -e "$QH_AUTOSTART_DIR/Quillhaven.desktop" ] || fail "autostart entry left"
wait_for 10 sh -c "! pgrep -f '^$prog/qhservice -a' >/dev/null" || fail "server still runs"
[ ! -e "$prog/plugins/rooms/release.txt" ] || fail "plug-in files left"
wait_for 10 xdotool search --name "^Quillhaven \(" >/dev/null || fail "removal page not shown"
kill $pid; wait $pid 2>/dev/null || true
tr -d '\r' < "$prog/log.txt" | paste -sd'|' | sed 's/^/   log: /'
echo "PASS"
