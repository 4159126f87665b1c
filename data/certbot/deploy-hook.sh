#!/bin/sh
# certbot deploy hook: copies a renewed certificate and its key to the files
# the server's settings name (httpscert, httpskey; both must lie in the
# program folder's settings/), and asks the running server to read them again.
#
# Usage (certbot runs it after each issue or renewal, with RENEWED_LINEAGE set
# to /etc/letsencrypt/live/<name>):
#   certbot ... --deploy-hook 'sh /usr/lib/quillhaven/certbot/deploy-hook.sh /var/lib/quillhaven'
# The argument is the program folder (default: the folder above this script).
# QH_REGISTRY_ROOT, when set, names the folder of the registry files, as for
# the server itself.
#
# The work is done by deploy_hook.py beside this file: it runs as root in a
# folder that the server's account controls, and Python can open each step of
# the way relative to the last without following links, which a shell cannot.
# certbot is itself a Python program, so python3 is there wherever it runs.
set -eu
: "${RENEWED_LINEAGE:?RENEWED_LINEAGE is not set: run this from certbot --deploy-hook}"
here=$(cd "$(dirname "$0")" && pwd)
program=${1:-$(dirname "$here")}
exec python3 -I "$here/deploy_hook.py" "$program"
