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
printf 'Grandma turns 80 on Sunday. Lunch at one!\n' > "$demo/content/family/notes.txt"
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
sed -i 's/{firstrun=run}/{firstrun=done}/' "$demo/settings/system.db.txt"
