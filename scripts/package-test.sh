#!/usr/bin/env bash
# The package's life on this machine: install, serve, upgrade keeping a user, a
# published folder and the site, remove, purge. Changes this machine; as root.
# Usage: scripts/package-test.sh OLD.deb NEW.deb
set -euo pipefail
old=$1 new=$2
port=${QH_TEST_PORT:-18480}
data=/var/lib/quillhaven
user_line='{user=ann}{password=kept}{group=family}'
folder_line='{virtual=photos}{directory=/srv/qh-package-test/photos}{access=public}'

fail() { echo "FAIL: $*" >&2; exit 1; }
systemd_runs() { [ -d /run/systemd/system ]; }

# Without systemd nothing starts the server: start it as the package says.
start_server() {
  systemd_runs && return 0
  setpriv --reuid=quillhaven --regid=quillhaven --init-groups \
    /usr/lib/quillhaven/qhservice -a > /tmp/qh-package-test.out 2>&1 &
}
answers() {
  for _ in $(seq 100); do
    curl -fsS "http://127.0.0.1:$port/$1" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}
stop_server() {
  systemd_runs && return 0
  pid=$(cat "$data/var/qhservice.pid")
  kill "$pid"
  for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || return 0; sleep 0.1; done
  fail "the server did not stop"
}

echo "== install $old"
dpkg -i "$old"
[ "$(stat -c %U "$data/settings/user.db.txt")" = quillhaven ] || fail "data not owned by quillhaven"
sed -i "s/{bindport=80}/{bindport=$port}/; s/{firstrun=run}/{firstrun=done}/" "$data/settings/system.db.txt"
echo "$user_line" >> "$data/settings/user.db.txt"
echo "$folder_line" >> "$data/settings/virtual.db.txt"
echo "kept page" > "$data/www/kept.html"
mkdir -p /srv/qh-package-test/photos
start_server
[ "$(answers kept.html)" = "kept page" ] || fail "no answer on port $port"
echo "answers on port $port"
if ! systemd_runs && grep -q "cannot load" /tmp/qh-package-test.out; then
  fail "a plug-in did not load: $(grep "cannot load" /tmp/qh-package-test.out)"
fi

echo "== upgrade to $new"
stop_server
dpkg -i "$new"
grep -qF "$user_line" "$data/settings/user.db.txt" || fail "the user is gone"
grep -qF "$folder_line" "$data/settings/virtual.db.txt" || fail "the published folder is gone"
start_server
[ "$(answers kept.html)" = "kept page" ] || fail "no answer after the upgrade"
echo "answers after the upgrade; user, folder and page kept"
stop_server

echo "== remove"
dpkg -r quillhaven
[ ! -e /usr/lib/quillhaven/qhservice ] || fail "the program stayed"
grep -qF "$user_line" "$data/settings/user.db.txt" || fail "removal took the data"
echo "== purge"
dpkg -P quillhaven
[ ! -e "$data" ] || fail "purge left $data"
rm -rf /srv/qh-package-test
echo "PASS"
