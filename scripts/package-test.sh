#!/usr/bin/env bash
# The packages' life on this machine: install both, check the shipped unit,
# serve, reinstall keeping a user, a published folder and the site, let a
# desktop user of the group quillhaven find the server, remove, purge.
# Changes this machine; as root.
# Usage: scripts/package-test.sh [DIST]   (default: dist/, as scripts/package.sh leaves it)
# QH_PACKAGE_SHOTS=FOLDER also takes pictures of the desktop programs as that
# user under a virtual X server (scripts/package-shots.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
dist=${1:-dist}
server_deb=$(ls "$dist"/quillhaven_*.deb | tail -n 1)
desktop_deb=$(ls "$dist"/quillhaven-desktop_*.deb | tail -n 1)
data=/var/lib/quillhaven
hive=$data/var/machine.reg.txt
unit=/lib/systemd/system/quillhaven.service
owner_folder=$(mktemp -d /srv/qh-package-test.XXXXXX)
desk_user=qhpkgtest$$
user_line='{user=ann}{password=kept}{group=family}'
folder_line="{virtual=photos}{directory=$owner_folder/photos}{access=public}"

fail() { echo "FAIL: $*" >&2; exit 1; }
systemd_runs() { [ -d /run/systemd/system ]; }
cleanup() {
  if [ -n "${server_pid:-}" ]; then kill "$server_pid" 2>/dev/null || true; fi
  dpkg -P quillhaven-desktop quillhaven > /dev/null 2>&1 || true
  userdel "$desk_user" 2>/dev/null || true
  if command -v shots_stop > /dev/null; then shots_stop; fi
  rm -rf "$owner_folder" "${desk_home:-}"
}
trap cleanup EXIT
getent passwd quillhaven > /dev/null && fail "an account quillhaven exists already: this test needs a machine without it"

# Without systemd nothing starts the server: start it as the package says.
# The port is the one the server reports in the machine hive (it binds port 0).
start_server() {
  sed -i '/{name=port}/Id' "$hive"
  if ! systemd_runs; then
    setpriv --reuid=quillhaven --regid=quillhaven --init-groups \
      /usr/lib/quillhaven/qhservice -a > /tmp/qh-package-test.out 2>&1 &
    server_pid=$!
  fi
  for _ in $(seq 300); do
    port=$(tr -d '\r' < "$hive" | sed -n 's/.*{name=port}{value=\([0-9]*\)}.*/\1/Ip')
    [ -n "$port" ] && return 0
    sleep 0.1
  done
  fail "the server wrote no port"
}
page() { curl -fsS --retry 50 --retry-delay 0 --retry-connrefused --max-time 10 "http://127.0.0.1:$port/$1"; }
stop_server() {
  systemd_runs && return 0
  kill "$server_pid"
  wait "$server_pid" 2>/dev/null || true
  server_pid=
}

echo "== install $server_deb $desktop_deb"
dpkg -i "$server_deb" "$desktop_deb"
[ "$(stat -c %U "$data/settings/user.db.txt")" = quillhaven ] || fail "data not owned by quillhaven"
grep -qF '{name=appdir}{value=/usr/lib/quillhaven/}' "$hive" || fail "appdir is not recorded in $hive"
[ -x "$data/certbot/deploy-hook.sh" ] || fail "the deploy hook is not executable"
# The codec module is program, owned by root, not a link into the data the server writes.
codecs=/usr/lib/quillhaven/qhcodecs.so
[ -f "$codecs" ] && [ ! -L "$codecs" ] && [ "$(stat -c %U "$codecs")" = root ] || fail "$codecs is not root's program file"

echo "== the shipped unit"
[ -f "$unit" ] || fail "no $unit"
systemd-analyze verify "$unit" 2>&1 | { grep -v -e 'Failed to .*bus' -e 'not running' || true; }
security=$(systemd-analyze security --offline=true "$unit" 2>&1 | tail -n 1)
echo "$security"
exposure=$(echo "$security" | sed -n 's/.*: \([0-9.]*\) .*/\1/p')
awk -v e="$exposure" 'BEGIN { exit !(e != "" && e <= 2.0) }' || fail "exposure '$exposure' is above 2.0"
grep -qx 'ProtectSystem=strict' "$unit" && grep -qx "ReadWritePaths=$data" "$unit" &&
  grep -q '^LimitNOFILE=' "$unit" || fail "the unit lacks ProtectSystem=strict, ReadWritePaths or LimitNOFILE"

echo "== serve"
sed -i 's/{bindip=0.0.0.0}/{bindip=127.0.0.1}/g; s/{bindport=[0-9]*}/{bindport=0}/g; s/{firstrun=run}/{firstrun=done}/' \
  "$data/settings/system.db.txt"
echo "$user_line" >> "$data/settings/user.db.txt"
echo "$folder_line" >> "$data/settings/virtual.db.txt"
echo "kept page" > "$data/www/kept.html"
mkdir -p "$owner_folder/photos"
start_server
[ "$(page kept.html)" = "kept page" ] || fail "no answer on port $port"
echo "answers on port $port"
if ! systemd_runs && grep -q "cannot load" /tmp/qh-package-test.out; then
  fail "a plug-in did not load: $(grep "cannot load" /tmp/qh-package-test.out)"
fi

echo "== a desktop user of the group quillhaven"
desk_home=$(mktemp -d /tmp/qh-package-desk.XXXXXX)
useradd --no-create-home --home-dir "$desk_home" --shell /bin/sh "$desk_user"
chown "$desk_user:" "$desk_home"
as_desk() { setpriv --reuid="$desk_user" --regid="$desk_user" --init-groups env HOME="$desk_home" "$@"; }
as_desk test -r "$hive" && fail "a user outside the group reads $hive"
as_desk test -r "$data/var/desktop.key" && fail "a user outside the group reads the desktop key"
if [ -n "${QH_PACKAGE_SHOTS:-}" ]; then
  . scripts/package-shots.sh
  shots_start
  shot_outsider
fi
adduser --quiet "$desk_user" quillhaven
as_desk test -r "$hive" || fail "a member cannot read $hive"
as_desk test -r "$data/lang/english" || fail "a member cannot read the language file"
as_desk test -w "$data/settings/user.db.txt" && fail "a member may write the user table directly"

echo "== a member publishes a folder through the server's administration"
# What qhsetup does for a member: the folder record posted to the running
# server with the desktop key the server wrote for its group.
odd_name="Ann's \"best\" photos – été 写真"
odd="$owner_folder/$odd_name"
mkdir -p "$odd"
echo "member page" > "$odd/hello.txt"
chmod 0755 "$owner_folder" "$odd"
chmod 0644 "$odd/hello.txt"
post_folder() {  # key file, record number
  as_desk sh -c 'curl -sS -o /dev/null -w "%{http_code}" -u ":$(cat "$1")" \
    --data-urlencode database=folders --data-urlencode "record=folders$2" \
    --data-urlencode direct=/cmd/index.html --data-urlencode "folders.virtual=$3" \
    --data-urlencode "folders.directory=$4" --data-urlencode folders.default=allow \
    --data-urlencode folders.type=folder "http://127.0.0.1:$5/cmd/defaultform"' \
    sh "$1" "$2" "$odd_name" "$odd" "$port"
}
records=$(grep -c . "$data/settings/virtual.db.txt" || true)
printf '%064d\n' 7 > "$desk_home/wrong.key"
[ "$(post_folder "$desk_home/wrong.key" "$records")" = 401 ] || fail "another key was taken"
[ "$(post_folder "$data/var/desktop.key" "$records")" = 200 ] || fail "the member's post was refused"
odd_path=$(python3 -c 'import sys, urllib.parse; print(urllib.parse.quote(sys.argv[1]))' "$odd_name")
[ "$(page "$odd_path/hello.txt")" = "member page" ] || fail "the server does not answer the member's folder"
grep -qF "{virtual=$odd_name}" "$data/settings/virtual.db.txt" || fail "the server did not save the member's folder"
echo "the member's folder is saved and served"
if [ -n "${QH_PACKAGE_SHOTS:-}" ]; then
  shot_member
  shots_stop
fi

echo "== reinstall (upgrade path)"
stop_server
dpkg -i "$server_deb" "$desktop_deb"
grep -qF "$user_line" "$data/settings/user.db.txt" || fail "the user is gone"
grep -qF "$folder_line" "$data/settings/virtual.db.txt" || fail "the published folder is gone"
start_server
[ "$(page kept.html)" = "kept page" ] || fail "no answer after the upgrade"
echo "answers after the upgrade; user, folder and page kept"
stop_server

echo "== remove"
userdel "$desk_user"
dpkg -r quillhaven-desktop quillhaven
[ ! -e /usr/lib/quillhaven/qhservice ] || fail "the program stayed"
[ ! -e "$unit" ] || fail "the unit stayed"
grep -qF "$user_line" "$data/settings/user.db.txt" || fail "removal took the data"
getent passwd quillhaven > /dev/null || fail "removal took the account"

echo "== purge"
dpkg -P quillhaven-desktop quillhaven
[ ! -e "$data" ] || fail "purge left $data"
! getent passwd quillhaven > /dev/null || fail "purge left the account quillhaven"
! getent group quillhaven > /dev/null || fail "purge left the group quillhaven"
[ -d "$owner_folder/photos" ] || fail "purge took the owner's folder"
left=$(dpkg -S quillhaven 2>/dev/null | head -n 3 || true)
[ -z "$left" ] || fail "dpkg still knows files: $left"
left=$(find /etc /var/lib /usr/lib /lib/systemd /usr/share -name '*quillhaven*' 2>/dev/null | head -n 3)
[ -z "$left" ] || fail "purge left $left"
echo "PASS"
