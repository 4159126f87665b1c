# Pictures of the packaged desktop programs, taken by scripts/package-test.sh
# (sourced; it sets as_desk, desk_user, desk_home, port, owner_folder, data)
# into $QH_PACKAGE_SHOTS: the window an outsider gets, then as a member of the
# group quillhaven the tray icon and its menu, the setup program, and
# "Publish on Quillhaven" for a folder whose name holds spaces, quotes and
# letters beyond ASCII. Needs Xvfb, trayer, xdotool and ImageMagick's import.
shot_pids=""

shots_start() {
  mkdir -p "$QH_PACKAGE_SHOTS"
  exec 9> "$desk_home/display"
  Xvfb -displayfd 9 -screen 0 800x600x24 -nolisten tcp -ac > /dev/null 2>&1 &
  shot_pids="$shot_pids $!"
  exec 9>&-
  for _ in $(seq 100); do [ -s "$desk_home/display" ] && break; sleep 0.1; done
  export DISPLAY=:$(cat "$desk_home/display")
  xsetroot -solid '#5a3a22' 2>/dev/null || true
}

shots_stop() {
  for p in $shot_pids; do kill "$p" 2>/dev/null || true; done
  shot_pids=""
}

# Waits for a window whose name holds the text; its id, or nothing.
window_named() {
  for _ in $(seq 100); do
    id=$(xdotool search --name "$1" 2>/dev/null | head -n 1 || true)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
}

snap() { import -window root "$QH_PACKAGE_SHOTS/$1.png"; echo "picture $1.png"; }

shot_outsider() {
  as_desk /usr/lib/quillhaven/qhsetup > /dev/null 2>&1 &
  local box
  box=$(window_named 'not allowed')
  [ -n "$box" ] || fail "an outsider got no window from the setup program"
  sleep 0.5
  snap outsider-setup
  xdotool windowkill "$box" 2>/dev/null || true
}

shot_member() {
  # Where systemd does not run, the server's start-up entry says it is installed.
  if ! systemd_runs; then
    printf '[Desktop Entry]\nType=Application\nName=Quillhaven\nExec=%s\nX-QH-CommandLine=%s\n' \
      "/usr/lib/quillhaven/qhservice -a" "/usr/lib/quillhaven/qhservice -a" \
      > /etc/xdg/autostart/Quillhaven.desktop
  fi
  trayer --edge bottom --align right --widthtype pixel --width 96 --height 32 \
    --SetDockType true --transparent false --tint 0xfde8c8 > /dev/null 2>&1 &
  shot_pids="$shot_pids $!"
  sleep 1
  as_desk /usr/lib/quillhaven/qhtray > "$desk_home/qhtray.out" 2>&1 &
  shot_pids="$shot_pids $!"
  sleep 6
  snap member-tray
  xdotool mousemove 787 584 click 3
  sleep 1
  snap member-tray-menu
  xdotool key Escape

  as_desk /usr/lib/quillhaven/qhsetup > "$desk_home/qhsetup.out" 2>&1 &
  local setup=$!
  window_named 'Quillhaven' > /dev/null
  sleep 2
  snap member-setup
  kill "$setup" 2>/dev/null || true

  local odd="$owner_folder/Ann's \"best\" photos – été 写真"
  mkdir -p "$odd"
  chmod 0755 "$owner_folder" "$odd"
  as_desk /usr/lib/quillhaven/qhpublish "$odd" > "$desk_home/qhpublish.out" 2>&1 || true
  sleep 3
  snap member-publish
  rm -f /etc/xdg/autostart/Quillhaven.desktop
}
