#!/usr/bin/env bash
# The content search over a generated tree of 100,000 folders against `find`
# over the same tree. The tree: 10 x 100 x 100 folders below one top folder
# (101,011 folders in all); every leaf holds two empty files, and one leaf in
# ten is an album of 12 pictures, so that the search has findings to sort.
# Both read the tree from the page cache (a warm-up run of each comes first);
# they take turns within each repetition. Prints the median wall time of each
# and the ratio ours/find (the goal: at most 2).
# Usage: bench/content_scan.sh [build folder] [repetitions]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
reps=${2:-5}
ours=$build/bench/qh_content_scan
cmake -S "$root" -B "$build" > /dev/null
cmake --build "$build" -j2 --target qh_content_scan > /dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tree=$work/tree
python3 - "$tree" <<'PY'
import os, sys
top = sys.argv[1]
for a in range(10):
    for b in range(100):
        for c in range(100):
            leaf = f"{top}/d{a}/e{b}/f{c}"
            os.makedirs(leaf)
            names = [f"p{i}.jpg" for i in range(12)] if c % 10 == 0 else ["a.jpg", "notes.txt"]
            for name in names:
                open(os.path.join(leaf, name), "w").close()
PY

run_ours() { "$ours" "$tree" > "$work/ours.out"; }
run_find() { find "$tree" > /dev/null; }
time_us() {
  local start=$EPOCHREALTIME
  "run_$1"
  local end=$EPOCHREALTIME
  echo $(( ${end/./} - ${start/./} ))
}
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

run_find; run_ours  # warm-up: the tree into the page cache
echo "tree: $(find "$tree" -type d | wc -l) folders, $(find "$tree" -type f | wc -l) files; ours: $(cat "$work/ours.out")"
: > "$work/ours.us"; : > "$work/find.us"
for ((i = 0; i < reps; i++)); do
  time_us find >> "$work/find.us"
  time_us ours >> "$work/ours.us"
done
find_ms=$(median < "$work/find.us" | awk '{ printf "%.1f", $1 / 1000 }')
ours_ms=$(median < "$work/ours.us" | awk '{ printf "%.1f", $1 / 1000 }')
ratio=$(awk -v a="$ours_ms" -v b="$find_ms" 'BEGIN { printf "%.2f", a / b }')
echo "median of $reps: find ${find_ms} ms, ours ${ours_ms} ms, ours/find ${ratio} (goal: at most 2.00)"
