#!/usr/bin/env bash
# Builds what the demo runs (qhservice, the plug-ins, qhnamed and the data; no
# desktop programs, no Qt) in the folder given (build-run/ by default): one
# compiler run per few sources (a unity build) and no debug information, which
# takes about a third of the processor time of a file-by-file build. A line per
# finished target shows; the whole output goes to <folder>.build.log.
# Usage: scripts/build-demo.sh [folder] [ON|OFF: the unity build, ON by default]
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build-run} unity=${2:-ON}
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
  -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG" -DCMAKE_UNITY_BUILD="$unity" \
  -DQH_BUILD_TESTS=OFF -DQH_DESKTOP=OFF > "$dir.configure.log" 2>&1 \
  || { cat "$dir.configure.log"; exit 1; }
: > "$dir.build.log"
cmake --build "$dir" -j"$(nproc)" > "$dir.build.log" 2>&1 &
pid=$!
tail --pid="$pid" -n +1 -f "$dir.build.log" | grep --line-buffered -E 'Built target' || true
wait "$pid" || { grep -E 'error|Error' "$dir.build.log" | head -n 20; exit 1; }
