#!/usr/bin/env bash
# Builds what the demo runs (scripts/build-demo.sh: the server, its plug-ins,
# the name service and the data; no desktop programs, no Qt), lays out the demo
# program folder when there is none yet and runs the server in the foreground on it.
set -euo pipefail
cd "$(dirname "$0")/.."
step() { echo "== $(date +%H:%M:%S) $*"; }
step "Checking the Debian packages the demo needs (scripts/install-deps.sh run)"
scripts/install-deps.sh run
step "Building qhservice, the plug-ins and qhnamed in build-run/ ($(nproc) jobs; the first build takes a few minutes)"
if ! scripts/build-demo.sh build-run ON; then
  # Two sources of one batch may clash where the file-by-file build never
  # sees it; the test command builds this way too, so this is a fallback.
  cp build-run.build.log build-run.unity.log
  step "The combined build failed (build-run.unity.log); building file by file instead"
  scripts/build-demo.sh build-run OFF || { step "The build failed (build-run.build.log)"; exit 1; }
fi
demo=${QH_DEMO_DIR:-$PWD/demo}
fresh=0
[ -e "$demo/settings/system.db.txt" ] || fresh=1
step "Installing into $demo (an existing folder keeps its settings, users and content)"
cmake --install build-run --prefix "$demo" > /dev/null
if [ "$fresh" = 1 ]; then
  step "Laying out the demo content and the owner's account"
  scripts/make-demo.sh "$demo"
fi
step "Starting $demo/qhservice -a (Ctrl+C stops it)"
exec "$demo/qhservice" -a
