#!/usr/bin/env bash
# Fills a freshly installed program folder with demo content: a photo album,
# a music folder and a family folder, and the owner's account.
set -euo pipefail
demo=$1
mkdir -p "$demo/content/photos" "$demo/content/music" "$demo/content/family"
if command -v convert > /dev/null 2>&1; then
  for c in "sky 600x400 gradient:skyblue-white" "forest 600x400 gradient:darkgreen-khaki" \
           "sunset 600x400 gradient:orange-purple" "sea 400x600 gradient:navy-turquoise"; do
    set -- $c
    convert -size "$2" "$3" "$demo/content/photos/$1.jpg"
  done
fi
# A few seconds of tones per song, so the music folder has something that plays.
if command -v lame > /dev/null 2>&1; then
  for song in "Morning Scale:Demo Band:262" "Evening Scale:Demo Band:330" "Night Scale:Demo Trio:392"; do
    IFS=: read -r title artist hz <<< "$song"
    wav=$(mktemp --suffix=.wav)
    "$(dirname "$0")/make-tones.py" "$wav" "$hz"
    lame --quiet -b 64 --tt "$title" --ta "$artist" --tl "Demo Tones" "$wav" \
      "$demo/content/music/$title.mp3"
    rm -f "$wav"
  done
fi
printf 'Grandma turns 80 on Sunday. Lunch at one!\n' > "$demo/content/family/notes.txt"
# A web folder is served as files: its address answers with its index page.
cat > "$demo/content/family/index.html" <<'PAGE'
<!DOCTYPE html>
<html><head><meta charset="utf-8"><meta name="viewport" content="width=device-width, initial-scale=1">
<title>Family corner</title></head>
<body style="font-family: 'Trebuchet MS', Verdana, Arial, sans-serif; background: #fff3e0; color: #4a3226; margin: 2em">
<h1>Family corner</h1>
<p>News for the family only.</p>
<ul><li><a href="notes.txt">This week's notes</a></li></ul>
<p><a href="/">Back to the start page</a></p>
</body></html>
PAGE
# An access rule lists the exceptions to its default: photos are open to all,
# music and family only to the groups named.
printf '{virtual=photos}{directory=%s}{type=album}{groups=}{users=}{default=allow}\r\n' \
  "$demo/content/photos" > "$demo/settings/virtual.db.txt"
printf '{virtual=music}{directory=%s}{type=music}{groups=admin,family,friends}{default=deny}\r\n' \
  "$demo/content/music" >> "$demo/settings/virtual.db.txt"
printf '{virtual=family}{directory=%s}{type=folder}{groups=admin,family}{default=deny}\r\n' \
  "$demo/content/family" >> "$demo/settings/virtual.db.txt"
# The demo owner signs in as captain / demo (stored as its hash from the first
# sign-in on); change it on the settings page.
printf '{user=captain}{password=demo}{groups=admin}{fullname=The Owner}{icon=captain.gif}\r\n' \
  > "$demo/settings/user.db.txt"
# The demo answers this machine only: its owner's password is printed in the
# README. Every listener's record says so itself: the web one (HTTPS takes its
# address too) and the FTP one. Opening it to the network is a change of
# bindip in each (see the README).
sed -i -E -e 's/\{firstrun=run\}/{firstrun=done}/' \
  -e '/^\{const=(serverconf|ftpserverconf)\}/{
        s/\{bindip=[^}]*\}/{bindip=127.0.0.1}/
        /\{bindip=/! s/^(\{const=[a-z]+\})/\1{bindip=127.0.0.1}/
      }' "$demo/settings/system.db.txt"
