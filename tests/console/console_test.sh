#!/usr/bin/env bash
# The console on every bundled example, text and JSON, against the files kept
# in tests/console/expected (UPDATE_EXPECTED=1 rewrites them), and the zoning
# commands round-tripping on a copy of an example (zoning_test.sh checks
# the rest of zoning).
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
# read as the zero text before the comparison (in the JSON pairs and in the
# -v lines). A value of any other form still differs.
settle_latencies() {  # file
  [ "${CXSNIAHBA_PLATFORM:-linux}" = solaris ] || return 0
  sed -E -i -e 's/("(A|PA)_TIM": )"[0-9]\.[0-9]{2}E[-+][0-9]{2,3}"/\1"0.00E+00"/' \
    -e 's/("S_TIM": )"(  [0-9]| [0-9]{2}|[0-9]{3,})"/\1"  0"/' \
    -e 's/^( +query time +)[0-9]\.[0-9]{2}E[-+][0-9]{2,3} s$/\10.00E+00 s/' \
    -e 's/^( +INQUIRY time +)[0-9]+ us$/\10 us/' "$1"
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

. "$top/tests/console/lib.sh"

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
expect_in "small example" "      Unit 0: disk, EMC SYMMETRIX 5773" "$work/small.txt"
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
# A fabric WWN in lower case is normalised to the library's form and accepted.
"$top/scripts/console" zoning deactivate --fabric 100000051e0a0000 > "$work/zoning/deact-lower.txt"
expect_in "lower-case fabric" "deactivated the active zone set of fabric 100000051E0A0000" "$work/zoning/deact-lower.txt"

# Every port of a two-port adapter, offline remote ports listed, and the filters.
"$top/scripts/setup-example" "$top/tests/fixtures/two-port" "$work/two-port"
"$top/scripts/console" > "$work/two-port.txt" 2> "$work/two-port.err"
check "two-port.txt" "$work/two-port.txt"
if [ -s "$work/two-port.err" ]; then
  echo "FAILED: the two-port walk wrote to standard error:"; cat "$work/two-port.err"; fail=$((fail + 1))
fi
"$top/scripts/console" -v > "$work/two-port-verbose.txt"
check "two-port-verbose.txt" "$work/two-port-verbose.txt"
"$top/scripts/console" --json > "$work/two-port.json"
check "two-port.json" "$work/two-port.json"

filtered() {  # label, what must be in it, what must not, console options...
  local label=$1 want=$2 not=$3
  shift 3
  "$top/scripts/console" "$@" > "$work/filter.txt"
  expect_in "$label" "$want" "$work/filter.txt"
  expect_not_in "$label" "$not" "$work/filter.txt"
}
filtered "port filter, pasted form" "  Port 1: 210100E08B0C0D02" "  Port 0:" --port 21:01:00:e0:8b:0c:0d:02
filtered "port filter" "  Port 0: 210000E08B0C0D01" "  Port 1:" --port 210000E08B0C0D01
filtered "fabric filter" "  Port 1: 210100E08B0C0D02" "  Port 0:" --fabric 100000051e0b0000
filtered "adapter filter by name" "Adapter 0: QLogic-QLA2342-0" "Adapter 1" --adapter QLogic-QLA2342-0
filtered "adapter filter by index" "Adapter 0: QLogic-QLA2342-0" "Adapter 1" --adapter 0

# Ports whose fabric queries fail (no fabric at all, as point-to-point, and a
# configuration server that rejects them): the walk succeeds, one line on
# standard error per such port, and the JSON says why. A unit at READ
# CAPACITY(10)'s limit shows its capacity as a lower bound. The link error
# counters, with ones the vendor does not keep and a port whose statistics fail.
"$top/scripts/setup-example" "$top/tests/console/fixtures/edges" "$work/edges"
rc=0
"$top/scripts/console" > "$work/edges.txt" 2> "$work/edges.err" || rc=$?
[ "$rc" = 0 ] && passed=$((passed + 1)) || { echo "FAILED: edges: exit $rc, not 0"; fail=$((fail + 1)); }
check "edges.txt" "$work/edges.txt"
check "edges.err" "$work/edges.err"
rc=0
"$top/scripts/console" -v > "$work/edges-verbose.txt" 2> /dev/null || rc=$?
[ "$rc" = 0 ] && passed=$((passed + 1)) || { echo "FAILED: edges -v: exit $rc, not 0"; fail=$((fail + 1)); }
check "edges-verbose.txt" "$work/edges-verbose.txt"
rc=0
"$top/scripts/console" --json > "$work/edges.json" 2> "$work/edges-json.err" || rc=$?
[ "$rc" = 0 ] && passed=$((passed + 1)) || { echo "FAILED: edges --json: exit $rc, not 0"; fail=$((fail + 1)); }
check "edges.json" "$work/edges.json"
if cmp -s "$work/edges.err" "$work/edges-json.err"; then
  passed=$((passed + 1))
else
  echo "FAILED: edges: --json gives other lines on standard error:"; cat "$work/edges-json.err"; fail=$((fail + 1))
fi

printf 'not a library\n' > "$work/text.so"
failure "missing library" 3 "console: cannot load the library" --library "$work/missing.so"
failure "not a library" 3 "console: cannot load the library $work/text.so: not a shared library" --library "$work/text.so"
failure "a folder as library" 3 "not a regular file" --library "$work"
failure "library without the natives" 4 "does not hold the natives" --library "$build/tools/simhba/libsimhba.so"
failure "negative trace level" 2 "--trace takes a number from 0 to 100, not '-5'" --trace -5
failure "trace level past 100" 2 "--trace takes a number from 0 to 100" --trace 101
failure "trace level not a number" 2 "--trace takes a number from 0 to 100" --trace x
failure "unknown argument" 2 "console: unknown argument --bogus" --bogus
failure "bad WWN" 2 "--port takes a WWN of 16 hex digits" --port 2100
failure "no such port" 8 "no local port has the WWN 2101000000000001" --port 2101000000000001
failure "no such adapter" 8 "no adapter matches --adapter 7" --adapter 7
failure "no port on the fabric" 8 "no walked port is on fabric 1000000000000009" --fabric 1000000000000009
failure "doctor, unknown library" 2 "name it with doctor --list FILE" --library "$build/tools/simhba/libsimhba.so" doctor
rc=0
"$top/scripts/console" --json > /dev/full 2> "$work/full.err" || rc=$?
if [ "$rc" = 5 ]; then
  expect_in "write error" "console: cannot write the output: No space left on device" "$work/full.err"
else
  echo "FAILED: writing to a full device exited $rc, not 5"; fail=$((fail + 1))
fi

# doctor: the list the chosen library reads, line by line.
doctor() {  # label, exit code wanted, text wanted on standard output, console options...
  local label=$1 want=$2 text=$3 rc=0
  shift 3
  "$top/scripts/console" "$@" > "$work/doctor.out" 2> "$work/doctor.err" || rc=$?
  if [ "$rc" != "$want" ]; then
    echo "FAILED: $label: exit $rc, not $want"; cat "$work/doctor.out" "$work/doctor.err"; fail=$((fail + 1))
  else
    expect_in "$label" "$text" "$work/doctor.out"
  fi
}
"$top/scripts/setup-example" "$top/examples/dual-fabric" "$work/doctor"
doctor "doctor, healthy list" 0 "line 2: b-emulex $work/doctor/b-emulex.so: usable, version 1, 1 adapter (1 Emulex-LP9802-0)" doctor
expect_in "doctor names the test list" "vendor library list $build/testcopy/hba.conf (a test list)" "$work/doctor.out"
# Its trust section: in the test copy's list a group-writable library is a note, and the exit stays 0.
expect_in "doctor trust section" "trust checks: " "$work/doctor.out"
chmod g+w "$work/doctor/b-emulex.so"
doctor "doctor, trust note" 0 "note: $work/doctor/b-emulex.so: writable by its group; fix: chmod g-w $work/doctor/b-emulex.so" doctor
chmod g-w "$work/doctor/b-emulex.so"
printf 'gone\t%s/gone.so\n' "$work/doctor" >> "$build/testcopy/hba.conf"
doctor "doctor, missing library" 6 "line 3: gone $work/doctor/gone.so: unusable: the loader says: " doctor
expect_in "doctor failure line" "not every line gives a usable library" "$work/doctor.err"
# The inventory still stands, and says in one line where to look.
"$top/scripts/console" > "$work/doctor-inv.txt" 2> "$work/doctor-inv.err"
expect_in "inventory with a broken list" "2 adapters" "$work/doctor-inv.txt"
expect_in "broken list warning" "console: warning: 1 line of $build/testcopy/hba.conf gives no usable library (console doctor says why)" "$work/doctor-inv.err"
[ "$(grep -c . "$work/doctor.err")" = 1 ] && passed=$((passed + 1)) || { echo "FAILED: doctor: not one line on standard error"; fail=$((fail + 1)); }
doctor "doctor --json" 6 '"schemaVersion": 1' --json doctor
expect_in "doctor --json line" '"result": "unusable"' "$work/doctor.out"
head -n 1 "$build/testcopy/hba.conf" > "$work/doctor/one.conf"
# A relative --list is the caller's shorthand: checked as the absolute path, no trust error.
cd "$work/doctor"
doctor "doctor --list" 0 "1 of 1 library line usable, 1 adapter" --library "$work/none.so" doctor --list one.conf
cd - > /dev/null
expect_in "doctor --list, absolute" "vendor library list $work/doctor/one.conf (a test list)" "$work/doctor.out"
# The deliverable reads the machine's list (whatever state it is in here).
system_list=$(sed -n 's/^library.0.list=//p' "$build/console.properties")
"$top/scripts/console" --library "$build/libcxsniahba.so" doctor > "$work/doctor.out" 2>/dev/null || true
expect_in "deliverable's list" "vendor library list $system_list (the system list)" "$work/doctor.out"
rm -f "$build/testcopy/hba.conf"
doctor "doctor, no list" 6 "cannot open it: No such file or directory" doctor
"$top/scripts/setup-example" "$top/examples/dual-fabric" "$work/doctor"

# With --json and a trace, standard output is the JSON document alone.
"$top/scripts/console" --json --trace 3 > "$work/traced.json" 2> "$work/traced.err"
settle_latencies "$work/traced.json"
if diff -u "$expected/dual-fabric.json" "$work/traced.json" > /dev/null; then
  passed=$((passed + 1))
else
  echo "FAILED: --json --trace 3 gives more than the JSON document"; head -n 5 "$work/traced.json"; fail=$((fail + 1))
fi
expect_in "trace on standard error" "updateNative" "$work/traced.err"
# The output moves the caller's file offset: what the caller writes next follows it.
{ "$top/scripts/console" --version; echo next; } > "$work/offset.txt"
expect_in "shared offset" "next" "$work/offset.txt"
expect_in "version" "JSON schema 1" "$work/offset.txt"
"$top/scripts/console" --help > "$work/help.txt"
expect_in "help lists exit codes" "  8  the filters match nothing" "$work/help.txt"
# The manual page lists the same exit codes with the same meanings.
sed 's/\\-/-/g' "$top/docs/cxsniahba-console.1" | awk '/^\.B [0-9]$/ {code=$2; getline; print code "  " tolower($0)}' \
  > "$work/man-codes.txt"
grep -E '^  [0-9]  ' "$work/help.txt" | while read -r code text; do
  grep -qF -- "$code  $(echo "$text" | tr 'A-Z' 'a-z')" "$work/man-codes.txt" || echo "$code $text"
done > "$work/man-missing.txt"
if [ -s "$work/man-missing.txt" ] || [ "$(wc -l < "$work/man-codes.txt")" != 10 ]; then
  echo "FAILED: exit codes of --help and the manual page differ:"; cat "$work/man-missing.txt" "$work/man-codes.txt"
  fail=$((fail + 1))
else
  passed=$((passed + 1))
fi

# No adapter at all: numberOfAdapters is the number 0, not null.
mkdir -p "$work/no-adapter-ex"
echo '{}' > "$work/no-adapter-ex/a-none.json"
"$top/scripts/setup-example" "$work/no-adapter-ex" "$work/no-adapter"
"$top/scripts/console" --json > "$work/no-adapter.json"
expect_in "no adapter" '"numberOfAdapters": 0,' "$work/no-adapter.json"

echo "console: $passed passed, $fail failed"
[ "$fail" = 0 ]
