#!/usr/bin/env bash
# Builds everything and runs the whole test suite: first the normal build, then
# the common library and the server again under AddressSanitizer and
# UndefinedBehaviorSanitizer, and a short run of every fuzz harness
# (QH_FUZZ_SECONDS each, 10 by default; 0 skips them).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh test
scripts/build.sh build
ctest --test-dir build --output-on-failure -j2
# The Debian packages: built, then installed, served, removed and purged here.
scripts/package.sh && scripts/package-test.sh
scripts/build.sh build-asan -DQH_SANITIZE=ON
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j2
fuzz_seconds=${QH_FUZZ_SECONDS:-10}
[ "$fuzz_seconds" -eq 0 ] || scripts/fuzz.sh "$fuzz_seconds"
