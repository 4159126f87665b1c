#!/usr/bin/env bash
# Builds the libFuzzer harnesses in build-fuzz/ (clang, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for a while.
# Usage: scripts/fuzz.sh [seconds per harness, default 20] [harness...]
# Runs start from tests/fuzz/seeds/<harness>/ (small files made for the purpose);
# corpora grow in build-fuzz/corpus/<harness>/ and are kept between runs;
# a crash leaves its input in build-fuzz/findings/ and makes the script fail.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
shift || true
all=(request_reader_fuzz records_fuzz template_fuzz access_rules_fuzz multipart_fuzz mp3_tag_fuzz exif_orientation_fuzz bmp_fuzz ico_fuzz gif_fuzz jpeg_fuzz
  heif_fuzz webp_fuzz video_fuzz)
harnesses=("$@")
[ $# -gt 0 ] || harnesses=("${all[@]}")
scripts/install-deps.sh fuzz
cmake -S . -B build-fuzz -DQH_FUZZ=ON -DQH_BUILD_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build build-fuzz -j2 --target "${harnesses[@]}"
mkdir -p build-fuzz/findings
status=0
for h in "${harnesses[@]}"; do
  mkdir -p "build-fuzz/corpus/$h"
  echo "== $h (${seconds}s)"
  log="build-fuzz/findings/$h.log"
  rc=0
  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 LSAN_OPTIONS=suppressions=$PWD/tests/support/lsan.supp \
    "build-fuzz/tests/fuzz/$h" "build-fuzz/corpus/$h" "tests/fuzz/seeds/$h" -max_total_time="$seconds" \
    -rss_limit_mb=2048 -max_len=65536 -timeout=10 -print_final_stats=1 \
    -artifact_prefix="build-fuzz/findings/$h-" >"$log" 2>&1 || rc=$?
  grep -E '^(#[0-9]+ +DONE|stat::number_of_executed_units|==[0-9]+==ERROR|SUMMARY)' "$log" || true
  if [ "$rc" -ne 0 ]; then
    echo "$h failed (exit $rc); see $log"
    status=1
  fi
done
exit $status
