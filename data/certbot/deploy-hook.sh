#!/bin/sh
# certbot deploy hook: copies a renewed certificate and its key to the files
# the server's settings name (httpscert, httpskey), owned by the account that
# runs the server, and asks the running server to read them again.
#
# Usage (certbot runs it after each issue or renewal, with RENEWED_LINEAGE set
# to /etc/letsencrypt/live/<name>):
#   certbot ... --deploy-hook 'sh /usr/lib/quillhaven/certbot/deploy-hook.sh /var/lib/quillhaven'
# The argument is the program folder (default: the folder above this script).
# QH_REGISTRY_ROOT, when set, names the folder of the registry files, as for
# the server itself.
set -eu

lineage=${RENEWED_LINEAGE:?RENEWED_LINEAGE is not set: run this from certbot --deploy-hook}
program=${1:-$(cd "$(dirname "$0")/.." && pwd)}
settings=$program/settings/system.db.txt
[ -r "$settings" ] || { echo "deploy-hook: no $settings" >&2; exit 1; }

# A field of the serverconf line; "[app]" stands for the program folder.
server_field() {
  grep -i '{const=serverconf}' "$settings" | head -n 1 | tr -d '\r' |
    sed -n "s/.*{$1=\([^}]*\)}.*/\1/Ip" |
    sed "s#^\[[Aa][Pp][Pp]\]#$program/#; s#\\\\#/#g; s#//*#/#g"
}

cert=$(server_field httpscert)
key=$(server_field httpskey)
if [ -z "$cert" ] || [ -z "$key" ]; then
  echo "deploy-hook: set httpscert and httpskey in the serverconf line of $settings" >&2
  exit 1
fi
case $cert in /*) ;; *) cert=$program/$cert ;; esac
case $key in /*) ;; *) key=$program/$key ;; esac

# The copies belong to whoever owns the settings folder: the server runs as that account.
owner=$(stat -c %u:%g "$program/settings")

# Each file is written beside its target and renamed over it, so the server
# never reads half a file; the key is never readable by others, not even briefly.
place() { # source target mode
  tmp=$(mktemp "$2.XXXXXX")
  chmod "$3" "$tmp"
  cat "$1" > "$tmp"
  chown "$owner" "$tmp" 2>/dev/null || true
  mv -f "$tmp" "$2"
}
umask 077
mkdir -p "$(dirname "$cert")" "$(dirname "$key")"
place "$lineage/privkey.pem" "$key" 600
place "$lineage/fullchain.pem" "$cert" 644

# The port the server listens on: the registry's value, else bindport, else 80.
registry=${QH_REGISTRY_ROOT:-$program/var}/machine.reg.txt
port=
[ -r "$registry" ] &&
  port=$(tr -d '\r' < "$registry" | grep -i '{name=port}' | sed -n 's/.*{value=\([0-9]*\)}.*/\1/p' | head -n 1)
[ -n "$port" ] || port=$(server_field bindport)
[ -n "$port" ] || port=80

# The server reloads its settings (and with them the certificate) when a
# client on this machine asks for host localhost with dataload=now.
if curl -fsS -o /dev/null -H 'Host: localhost' "http://127.0.0.1:$port/?dataload=now"; then
  echo "deploy-hook: $cert and $key replaced; the server on port $port reloaded them"
else
  echo "deploy-hook: $cert and $key replaced, but the server on port $port did not answer; restart it" >&2
  exit 1
fi
