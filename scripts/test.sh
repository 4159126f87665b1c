#!/usr/bin/env bash
# Builds everything and runs the whole test suite in parts: the normal build
# and its tests; the demo's unity build (scripts/build-demo.sh); the Debian
# packages built and tried; the common library and the server again under
# AddressSanitizer and UndefinedBehaviorSanitizer; a short run of every fuzz
# harness (QH_FUZZ_SECONDS each, 10 by default; 0 skips them). Every part runs
# even when an earlier one failed; the end is one line per part and the exit
# status is non-zero when any failed.
set -uo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh test || exit 1
summary=()
failed=0

# The names of the tests a ctest log lists as failed, on one line.
failed_tests() {
  awk '/^The following tests FAILED:/ {f=1; next} f && / - / {print $3}' "$1" | paste -sd' '
}

# Runs one build and its tests; the summary line tells how it went.
suite() {
  local name=$1 dir=$2; shift 2
  local log="$dir.ctest.log"
  if ! scripts/build.sh "$dir" "$@"; then
    summary+=("$name: failed (the build did not finish)"); failed=1; return
  fi
  "${ctest_env[@]}" ctest --test-dir "$dir" --output-on-failure -j2 2>&1 | tee "$log"
  local status=${PIPESTATUS[0]}
  local counts
  counts=$(grep -E '^[0-9]+% tests passed' "$log" | tail -n 1)
  if [ "$status" -eq 0 ]; then
    summary+=("$name: passed (${counts:-no count})")
    return
  fi
  # A test that fails once is run once more, alone, so that a test which only
  # lost a race against a loaded machine does not hide every other result; it
  # is named in the summary all the same, and a second failure fails the part.
  local once
  once=$(failed_tests "$log")
  if "${ctest_env[@]}" ctest --test-dir "$dir" --output-on-failure --rerun-failed -j1 \
      > "$dir.rerun.log" 2>&1; then
    summary+=("$name: passed (${counts:-no count}; failed once, passed when run again alone: $once; see $log)")
  else
    local again
    again=$(failed_tests "$dir.rerun.log")
    summary+=("$name: failed (${counts:-no count}; failed once: $once; failed again alone: ${again:-none}; see $log and $dir.rerun.log)"); failed=1
  fi
}

ctest_env=(env)
suite "normal build" build
# The demo's own build (scripts/run.sh): the server as a unity build.
if scripts/build-demo.sh build-demo ON > /dev/null; then
  summary+=("demo build: passed (the server, plug-ins and name service as a unity build)")
else
  summary+=("demo build: failed (see build-demo.build.log)"); failed=1
fi
# The Debian packages: built, then installed, served, removed and purged here.
if scripts/package.sh && scripts/package-test.sh; then
  summary+=("packages: passed (built, installed, served, removed, purged)")
else
  summary+=("packages: failed"); failed=1
fi
# The suppressions name leaks inside Debian's codec libraries only.
ctest_env=(env ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1
  LSAN_OPTIONS=suppressions=$PWD/tests/support/lsan.supp)
suite "sanitizer build" build-asan -DQH_SANITIZE=ON

fuzz_seconds=${QH_FUZZ_SECONDS:-10}
if [ "$fuzz_seconds" -eq 0 ]; then
  summary+=("fuzzers: skipped (QH_FUZZ_SECONDS=0)")
elif scripts/fuzz.sh "$fuzz_seconds"; then
  summary+=("fuzzers: passed (${fuzz_seconds}s per harness)")
else
  summary+=("fuzzers: failed (see build-fuzz/findings/)"); failed=1
fi

echo
for line in "${summary[@]}"; do echo "$line"; done
exit "$failed"
