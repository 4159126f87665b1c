#!/usr/bin/env bash
# Builds what the demo runs (qhservice, the plug-ins, qhnamed and the data; no
# desktop programs, no Qt), lays out the demo program folder when there is
# none yet and runs the server in the foreground on it.
set -euo pipefail
cd "$(dirname "$0")/.."
step() { echo "== $(date +%H:%M:%S) $*"; }
step "Checking the Debian packages the demo needs (scripts/install-deps.sh run)"
scripts/install-deps.sh run
# One compiler run per few sources (a unity build) and no debug information:
# the first build takes about a third of the processor time it would otherwise.
configure() {  # configure <ON|OFF>
  cmake -S . -B build-run -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
    -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG" -DCMAKE_UNITY_BUILD="$1" \
    -DQH_BUILD_TESTS=OFF -DQH_DESKTOP=OFF > build-run.configure.log 2>&1 \
    || { cat build-run.configure.log; exit 1; }
}
# The whole output goes to build-run.build.log; a line per finished target shows here.
build() {
  : > build-run.build.log
  cmake --build build-run -j"$(nproc)" > build-run.build.log 2>&1 &
  local pid=$!
  tail --pid="$pid" -n +1 -f build-run.build.log | grep --line-buffered -E 'Built target' || true
  wait "$pid"
}
step "Configuring build-run/ (server only: QH_DESKTOP=OFF, no tests)"
configure ON
step "Building qhservice, the plug-ins and qhnamed ($(nproc) jobs; the first build takes a few minutes)"
if ! build; then
  step "The combined build failed; building file by file instead (build-run.build.log)"
  configure OFF
  build || { tail -n 40 build-run.build.log; step "The build failed (build-run.build.log)"; exit 1; }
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
