#!/bin/sh
# Runs two builds of bench_editor_repaint one after the other, ROUNDS times
# (default 8), on the current display, and prints the median repaint time of
# each per zoom and their ratio (after / before; below 1 is faster).
#   bench/editor/compare-repaint.sh BEFORE_BINARY AFTER_BINARY
# Run it inside scripts/test-session with QT_QPA_PLATFORM=xcb (add
# QT_SCALE_FACTOR=2 for a pixel ratio of 2).
set -eu
before=$1
after=$2
rounds=${ROUNDS:-8}
out=$(mktemp)
trap 'rm -f "$out"' EXIT
i=0
while [ "$i" -lt "$rounds" ]; do
  "$before" 2>/dev/null | awk '/^repaint/ {print "before", $2, $3, $4}' >>"$out"
  "$after" 2>/dev/null | awk '/^repaint/ {print "after", $2, $3, $4}' >>"$out"
  i=$((i + 1))
done
sort -k2,2n -k1,1 "$out" | awk '
  function median(list, n,   a, k, t, j) {
    k = split(list, a, " ")
    for (j = 2; j <= k; j++) { t = a[j]; for (i = j - 1; i >= 1 && a[i] > t; i--) a[i + 1] = a[i]; a[i + 1] = t }
    return a[int((k + 1) / 2)]
  }
  { steady[$1 " " $2] = steady[$1 " " $2] " " $3; sel[$1 " " $2] = sel[$1 " " $2] " " $4; zooms[$2] = 1 }
  END {
    printf "%-6s %14s %14s %8s %16s %16s %8s\n", "zoom", "before ms", "after ms", "ratio", "before sel ms", "after sel ms", "ratio"
    for (z in zooms) {
      b = median(steady["before " z]); a = median(steady["after " z])
      bs = median(sel["before " z]); as = median(sel["after " z])
      printf "%-6s %14.3f %14.3f %8.2f %16.3f %16.3f %8.2f\n", z, b, a, a / b, bs, as, as / bs
    }
  }'
