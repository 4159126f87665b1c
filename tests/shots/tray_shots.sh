#!/bin/sh
# Pictures of the tray manager in a tray host on a virtual X server: the icon
# with a stopped server and its menu, then the on-line notice and the menu of
# a running server.
#   tests/shots/tray_shots.sh <installed program folder> <output prefix>
# Needs Xvfb, trayer, xdotool and ImageMagick's import.
set -eu
installed=$1
out=$2
work=$(mktemp -d /tmp/qh-trayshots-XXXXXX)
display=:57
pids=""
cleanup() {
  for p in $pids; do kill "$p" 2>/dev/null || true; done
  [ -f "$work/prog/var/qhservice.pid" ] && kill "$(cat "$work/prog/var/qhservice.pid")" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

cp -r "$installed" "$work/prog"
prog=$work/prog/
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
printf '{const=serverconf}{name=Home}{bindport=%s}{bindip=127.0.0.1}{firstrun=done}\r\n' "$port" \
  > "$prog/settings/system.db.txt"
printf '{user=ann}{password=Secret}{groups=admin}\r\n' > "$prog/settings/user.db.txt"
export QH_REGISTRY_ROOT=$work/registry QH_AUTOSTART_DIR=$work/autostart QH_TRAY_HOST=127.0.0.1:$port
mkdir -p "$QH_REGISTRY_ROOT" "$QH_AUTOSTART_DIR"
printf '{key=\\SOFTWARE\\quillhaven\\}{name=localuser}{value=ann}\r\n{key=\\SOFTWARE\\quillhaven\\}{name=localpassword}{value=Secret}\r\n' \
  > "$QH_REGISTRY_ROOT/user.reg.txt"
printf '[Desktop Entry]\nType=Application\nName=Quillhaven\nExec=%sqhservice -a\nX-QH-CommandLine=%sqhservice -a\n' \
  "$prog" "$prog" > "$QH_AUTOSTART_DIR/Quillhaven.desktop"

Xvfb $display -screen 0 640x400x24 -nolisten tcp & pids="$pids $!"
export DISPLAY=$display
sleep 1
xsetroot -solid '#5a3a22' 2>/dev/null || true
trayer --edge bottom --align right --widthtype pixel --width 96 --height 32 --iconspacing 4 \
  --SetDockType true --transparent false --tint 0xfde8c8 & pids="$pids $!"
sleep 1
"$prog/qhtray" & pids="$pids $!"
sleep 5

# The icon sits in the tray host's window at the lower right.
right_click_icon() {
  xdotool mousemove 627 384 click 3
  sleep 1
}
import -window root "${out}-stopped.png"
right_click_icon
import -window root "${out}-stopped-menu.png"
xdotool key Escape
xdotool mousemove 100 100

(cd "$prog" && "$prog/qhservice" -a >/dev/null 2>&1 &)
sleep 8
import -window root "${out}-online-notice.png"
right_click_icon
import -window root "${out}-running-menu.png"
