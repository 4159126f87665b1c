#!/usr/bin/env bash
# Renders a page in headless Chromium: scripts/screenshot.sh URL OUT.png [WIDTHxHEIGHT] [user:password]
set -euo pipefail
url=$1 out=$2 size=${3:-1280x900}
"$(dirname "$0")/install-deps.sh" look
profile=$(mktemp -d)
trap 'rm -rf "$profile"' EXIT
if [ -n "${4:-}" ]; then url=$(echo "$url" | sed "s#://#://$4@#"); fi
chromium --headless --no-sandbox --disable-gpu --disable-quic --no-first-run \
  --disable-background-networking --disable-component-update --disable-sync \
  --user-data-dir="$profile" --hide-scrollbars --window-size="${size/x/,}" \
  --screenshot="$out" "$url" 2>/dev/null
