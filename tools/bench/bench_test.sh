#!/usr/bin/env bash
# Runs the benchmark at two tiny sizes on both fabrics in both modes and
# checks what it printed: the exit status, every size's pair counts
# (expected from the fabric: 32 fixed, 16 per remote port, 10 per direct
# disk, 11 per mapped one) and the ratio lines (wall and CPU time, and the
# paired ratio) per size and mode, the own cost line of the native mode, and
# each other native's line against its floor. Times are not looked at.
set -uo pipefail
run=$1 build=$2 work=$3
out=$("$run" --build "$build" --sizes 2x3,3x5 --repeats 1 --warmups 0 --libraries 2 --members 40 --work "$work")
status=$?
printf '%s\n' "$out"
fail() { echo "bench_test: $*"; exit 1; }
[ "$status" -eq 0 ] || fail "the benchmark exited $status"
for mode in plain xcheck native; do
  grep -qx "mode $mode.*" <<<"$out" || fail "no results of mode $mode"
done
for size in "s2x3 $((32 + 2 * 16 + 2 * 3 * 10))" "s3x5 $((32 + 3 * 16 + 3 * 5 * 10))" \
            "m2x3 $((32 + 2 * 16 + 2 * 3 * 11))" "m3x5 $((32 + 3 * 16 + 3 * 5 * 11))"; do
  set -- $size
  n=$(grep -c "^  $1: pairs $2 (expected $2), floor $2, walk $2, control 2 pairs$" <<<"$out")
  [ "$n" -eq 2 ] || fail "size $1: $n of 2 modes published $2 pairs in the floor and the walk"
  n=$(grep -cE "^  $1: ratio floor [0-9.]+ ns/pair, walk -?[0-9.]+ ns/pair, ratio -?[0-9.]+$" <<<"$out")
  [ "$n" -eq 2 ] || fail "size $1: $n of 2 ratio lines"
  n=$(grep -cE "^  $1: cpu ratio floor [0-9.]+ ns/pair, walk -?[0-9.]+ ns/pair, ratio -?[0-9.]+ \(thread CPU time\)$" <<<"$out")
  [ "$n" -eq 2 ] || fail "size $1: $n of 2 CPU ratio lines"
  n=$(grep -cE "^  $1: paired ratio -?[0-9.]+ \(median of each repeat's own ratio\)$" <<<"$out")
  [ "$n" -eq 2 ] || fail "size $1: $n of 2 paired ratio lines"
  grep -qE "^  $1: pairs $2 \(expected $2\), own cost -?[0-9.]+ ns/pair \(medians\), -?[0-9.]+ ns/pair \(fastest walks\)$" <<<"$out" ||
    fail "size $1: no own cost line of $2 pairs"
  grep -qE "^  $1: malloc heap without a JVM before the repeats [0-9.]+ MB, after [0-9.]+ MB$" <<<"$out" ||
    fail "size $1: no heap line of the native mode"
done
n=$(grep -cE "^  getAdaptersNative per listed vendor library: -?[0-9.]+ us$" <<<"$out")
[ "$n" -eq 2 ] || fail "$n of 2 per-library lines"
for native in "getAdaptersNative, 1 vendor library" "getAdaptersNative, 2 vendor libraries" \
              "setActiveZoneSetNative, 40 members" "setDeactiveZoneSetNative"; do
  n=$(grep -cE "^  $native: [0-9.]+ us, floor [0-9.]+ us \([1-9][0-9]* vendor calls replayed\), ratio [0-9.]+, paired ratio [0-9.]+$" <<<"$out")
  [ "$n" -eq 2 ] || fail "$n of 2 lines of $native against its floor"
done
echo "bench_test: passed"
