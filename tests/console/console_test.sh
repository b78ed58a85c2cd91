#!/usr/bin/env bash
# The console on every bundled example, text and JSON, against the files kept
# in tests/console/expected (UPDATE_EXPECTED=1 rewrites them), and the zoning
# commands round-tripping on a copy of an example.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${CXSNIAHBA_BUILD:-$top/build}
export CXSNIAHBA_BUILD=$build
expected=$top/tests/console/expected
work=$build/test-tmp/console
fail=0
passed=0

# The latencies are what the build's timer form measured: nothing on Linux,
# so the expected files hold the zero texts; the Solaris form times the real
# calls, and there each latency of its key's format ("%7.2E", "%3.0f") is
# read as the zero text before the comparison. A value of any other form
# still differs.
settle_latencies() {  # file
  [ "${CXSNIAHBA_PLATFORM:-linux}" = solaris ] || return 0
  sed -E -i -e 's/("(A|PA)_TIM": )"[0-9]\.[0-9]{2}E[-+][0-9]{2,3}"/\1"0.00E+00"/' \
    -e 's/("S_TIM": )"(  [0-9]| [0-9]{2}|[0-9]{3,})"/\1"  0"/' "$1"
}

check() {  # name, actual file
  local want=$expected/$1
  settle_latencies "$2"
  if [ "${UPDATE_EXPECTED:-0}" = 1 ]; then
    cp "$2" "$want"
  fi
  if diff -u "$want" "$2"; then
    passed=$((passed + 1))
  else
    echo "FAILED: $1 differs from the expected output"
    fail=$((fail + 1))
  fi
}

expect_in() {  # label, text, file
  if grep -qF -- "$2" "$3"; then
    passed=$((passed + 1))
  else
    echo "FAILED: $1: '$2' not in output:"; cat "$3"
    fail=$((fail + 1))
  fi
}

for dir in "$top"/examples/*/; do
  ex=$(basename "$dir")
  "$top/scripts/setup-example" "$dir" "$work/$ex"
  "$top/scripts/console" > "$work/$ex.txt" 2> "$work/$ex.err"
  check "$ex.txt" "$work/$ex.txt"
  "$top/scripts/console" --json > "$work/$ex.json" 2>> "$work/$ex.err"
  check "$ex.json" "$work/$ex.json"
  if grep -q "WARNING" "$work/$ex.err" "$work/$ex.txt"; then
    echo "FAILED: JNI warnings for $ex"; cat "$work/$ex.err"; fail=$((fail + 1))
  fi
done

# The complete small example of docs/simhba.md.
"$top/scripts/setup-example" "$top/tests/fixtures/simhba-small" "$work/small"
"$top/scripts/console" > "$work/small.txt"
expect_in "small example" "      LUN 0: disk, EMC SYMMETRIX 5773" "$work/small.txt"
expect_in "small example zoning" "  active zone set: prod_a" "$work/small.txt"

# Zoning: activate a new zone set on fabric A of a copy, read it back, deactivate.
"$top/scripts/setup-example" "$top/examples/dual-fabric" "$work/zoning"
cat > "$work/zoning/zs.json" <<'JSON'
{"name": "maint_a", "zones": [{"name": "qla_only", "members": ["210000E08B0A1B2C", "1~4", "^10400"]}]}
JSON
"$top/scripts/console" zoning activate --fabric 100000051E0A0000 --file "$work/zoning/zs.json" > "$work/zoning/act.txt"
expect_in "activation" "activated zone set maint_a on fabric 100000051E0A0000" "$work/zoning/act.txt"
"$top/scripts/console" > "$work/zoning/after.txt"
expect_in "read back" "active zone set: maint_a" "$work/zoning/after.txt"
expect_in "read back member" "      ^10400" "$work/zoning/after.txt"
"$top/scripts/console" zoning deactivate --fabric 100000051E0A0000 > "$work/zoning/deact.txt"
expect_in "deactivation" "deactivated the active zone set of fabric 100000051E0A0000" "$work/zoning/deact.txt"
"$top/scripts/console" > "$work/zoning/after2.txt"
expect_in "after deactivation" "active zone set: none" "$work/zoning/after2.txt"
if "$top/scripts/console" zoning deactivate --fabric 100000051e0a0000 > /dev/null 2> "$work/zoning/err.txt"; then
  echo "FAILED: a lower-case fabric name was accepted"; fail=$((fail + 1))
else
  expect_in "refusal" "console: deactivation refused" "$work/zoning/err.txt"
fi
if "$top/scripts/console" --library "$work/missing.so" > /dev/null 2> "$work/zoning/err2.txt"; then
  echo "FAILED: a missing library was loaded"; fail=$((fail + 1))
else
  expect_in "missing library" "console: cannot load the library" "$work/zoning/err2.txt"
fi

echo "console: $passed passed, $fail failed"
[ "$fail" = 0 ]
