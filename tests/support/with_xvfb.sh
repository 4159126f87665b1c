#!/usr/bin/env bash
# Runs a command under a virtual X server of its own. Xvfb picks the display
# number itself (-displayfd), so tests running side by side never share one;
# `xvfb-run -a` chooses by looking for a free number first, and two runs that
# look at the same moment both take it.
# Usage: with_xvfb.sh <screen, e.g. 1280x800x24> <command...>
set -euo pipefail
screen=$1; shift
exec 3< <(exec Xvfb -displayfd 1 -screen 0 "$screen" -nolisten tcp 2>/dev/null)
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null || true' EXIT
# The number arrives once the server accepts connections.
read -r display <&3 || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=:$display
"$@"
