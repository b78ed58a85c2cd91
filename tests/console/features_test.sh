#!/usr/bin/env bash
# The console's filters, formats and commands beyond the inventory itself:
# output that is the same at every trace level, -v decoding, --csv,
# --wwn-format, --target and --lun, diff, watch, repeated options, doctor's
# arguments for its helper, and a list that names no library.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${CXSNIAHBA_BUILD:-$top/build}
export CXSNIAHBA_BUILD=$build
work=$build/test-tmp/console-features
fail=0
passed=0
. "$top/tests/console/lib.sh"
rm -rf "$work"
mkdir -p "$work"
console() { "$top/scripts/console" "$@" < /dev/null; }
same_files() {  # label, want, got
  if cmp -s "$2" "$3"; then
    passed=$((passed + 1))
  else
    echo "FAILED: $1:"; diff -u "$2" "$3" || true; fail=$((fail + 1))
  fi
}

"$top/scripts/setup-example" "$top/tests/console/fixtures/fast-port" "$work/fast"

# Nothing printed depends on the trace level, and level 0 prints no trace.
# (The latencies are left out of the JSON comparison: the Solaris form
# measures real ones, which differ from run to run.)
untimed() { grep -v -E '"(A|PA|S)_TIM": ' "$1" > "$1.untimed"; }
console > "$work/plain.txt"
console --json > "$work/plain.json"
untimed "$work/plain.json"
for level in 0 2 7 9; do
  console --trace "$level" > "$work/t$level.txt" 2> "$work/t$level.err"
  same_files "text at --trace $level" "$work/plain.txt" "$work/t$level.txt"
  console --trace "$level" --json > "$work/t$level.json" 2> /dev/null
  untimed "$work/t$level.json"
  same_files "JSON at --trace $level" "$work/plain.json.untimed" "$work/t$level.json.untimed"
done
[ -s "$work/t0.err" ] && { echo "FAILED: --trace 0 printed:"; cat "$work/t0.err"; fail=$((fail + 1)); } || passed=$((passed + 1))
expect_in "--trace 9 shows the trace" "updateNative" "$work/t9.err"

# -v decodes: 4 and 8 Gbit/s, classes, FC-4 type names, symbolic names.
console -v > "$work/verbose.txt"
for line in "  Port 0: 210000E08B0D0E01, FC id 010200, NPORT, online, 4Gbps," \
            "    supported speeds   1Gbps, 2Gbps, 4Gbps, 8Gbps" \
            "      speed              8Gbps" \
            "    classes            class 2, class 3" \
            "    FC-4 types         SCSI-FCP (0x08), FC-CT (0x20)" \
            "    active FC-4 types  SCSI-FCP (0x08)" \
            "    symbolic name      fast port" \
            "    max frame size     2112 bytes" \
            "  node symbolic name QLE2462 node" \
            "  hardware version   HW 2" \
            "  driver name        qla2xxx"; do
  expect_in "-v" "$line" "$work/verbose.txt"
done
# Each unit with its LUN number, and a line for each LUN the walk passed over.
expect_in "LUN of a unit without mapping" "      Unit 1: disk, EMC SYMMETRIX 5773, LUN 1, port:remote port:unit 0:0:1" "$work/plain.txt"
expect_in "invalid LUN passed over" "      LUN 257 (FC LUN 41010000): passed over by the walk: the library takes the entry as invalid" "$work/plain.txt"
expect_in "failed LUN passed over" "      LUN 3 (FC LUN 00030000): passed over by the walk: its INQUIRY failed" "$work/plain.txt"
expect_in "FC LUN under -v" "        FC LUN             0001000000000000" "$work/verbose.txt"
expect_in "JSON speeds" '"speeds": [
            "4Gbps"
          ],' "$work/plain.json"

# --csv: the unit table, byte for byte; --wwn-format colon there and in text.
console --csv --wwn-format colon > "$work/units.csv"
printf '%s\r\n' \
  "adapter,port,port_wwn,remote_port,target_wwn,unit,lun,device_type,vendor,product,revision,serial_number,os_device,scsi_address,address_form,bytes" \
  "QLogic-QLE2462-0,0,21:00:00:E0:8B:0D:0E:01,0,50:06:04:8A:CC:C8:6B:32,0,0,disk,EMC,SYMMETRIX,5773,86B32100,,0:0:0,port:remote port:unit,1073741824" \
  "QLogic-QLE2462-0,0,21:00:00:E0:8B:0D:0E:01,0,50:06:04:8A:CC:C8:6B:32,1,1,disk,EMC,SYMMETRIX,5773,86B32101,,0:0:1,port:remote port:unit,1073741824" \
  > "$work/units.want"
same_files "--csv" "$work/units.want" "$work/units.csv"
console --wwn-format colon > "$work/colon.txt"
expect_in "colon WWNs" "Fabric 10:00:00:05:1E:0C:00:00" "$work/colon.txt"
expect_in "colon zone members" "      50:06:04:8A:CC:C8:6B:32" "$work/colon.txt"

# A repeated option is refused, whichever side of the command words it stands.
failure "--port twice" 2 "--port is given twice" --port 210000E08B0D0E01 --port 210000E08B0D0E01
failure "--fabric twice across zoning" 2 "--fabric is given twice" --fabric 100000051E0C0000 zoning show --fabric 100000051E0C0000
failure "--interval without watch" 2 "--interval is for watch" --interval 5
failure "--wwn-format" 2 "--wwn-format takes colon or plain, not 'dots'" --wwn-format dots
failure "diff without a file" 2 "diff needs OLD.json" diff
# Whatever doctor does not know goes to its helper, as given.
rc=0
console doctor --no-such-helper-option > /dev/null 2> "$work/doctor.err" || rc=$?
[ "$rc" = 2 ] && passed=$((passed + 1)) || { echo "FAILED: doctor with a helper option: exit $rc"; fail=$((fail + 1)); }
expect_in "doctor passes arguments on" "cxsniahba-doctor: unknown argument --no-such-helper-option" "$work/doctor.err"

# diff: nothing changed, then a changed field, then another SAN.
console --json > "$work/before.json"
rc=0; console diff "$work/before.json" > "$work/diff0.txt" || rc=$?
[ "$rc" = 0 ] && passed=$((passed + 1)) || { echo "FAILED: diff of the same SAN: exit $rc"; fail=$((fail + 1)); }
expect_in "diff, no change" "no change since $work/before.json" "$work/diff0.txt"
sed 's/"portStateLabel": "online"/"portStateLabel": "offline"/' "$work/before.json" > "$work/changed.json"
rc=0; console diff "$work/changed.json" > "$work/diff1.txt" || rc=$?
[ "$rc" = 1 ] && passed=$((passed + 1)) || { echo "FAILED: diff of a changed field: exit $rc"; fail=$((fail + 1)); }
expect_in "diff, changed field" "~ port 210000E08B0D0E01: portStateLabel offline -> online" "$work/diff1.txt"
sed 's/"schemaVersion": 1,/"schemaVersion": 1, "schemaVersion": 1,/' "$work/before.json" > "$work/dup.json"
failure "diff of a file with a duplicate key" 2 "the key \"schemaVersion\" is given twice" diff "$work/dup.json"

# watch off a terminal: the first walk whole, then only changes (none here).
console watch --interval 1 --count 2 > "$work/watch.txt"
same_files "watch without changes" "$work/plain.txt" "$work/watch.txt"

"$top/scripts/setup-example" "$top/examples/dual-fabric" "$work/dual"
rc=0; console diff "$work/before.json" > "$work/diff2.txt" || rc=$?
[ "$rc" = 1 ] && passed=$((passed + 1)) || { echo "FAILED: diff against another SAN: exit $rc"; fail=$((fail + 1)); }
expect_in "diff, gone" "- adapter QLogic-QLE2462-0" "$work/diff2.txt"
expect_in "diff, new" "+ adapter Emulex-LP9802-0" "$work/diff2.txt"

# --target (port or node WWN) and --lun (the mapping's LUN).
console --target 5006016041E0A1B2 > "$work/target.txt"
expect_in "--target" "    Remote port 1: 5006016041E0A1B2" "$work/target.txt"
expect_not_in "--target" "Remote port 0" "$work/target.txt"
console --target 50060160C1E0A1B2 > "$work/target-node.txt"
expect_in "--target by node WWN" "    Remote port 1: 5006016041E0A1B2" "$work/target-node.txt"
console --lun 1 > "$work/lun.txt"
expect_in "--lun" "      Unit 1: disk, EMC CLARiiON 0219, LUN 1, /dev/sde, bus:target:LUN 0:1:1" "$work/lun.txt"
expect_not_in "--lun" "bus:target:LUN 0:1:0" "$work/lun.txt"
failure "--lun without a match" 8 "no unit has the LUN number 9" --lun 9
failure "--target without a match" 8 "no remote port has the WWN 5006016041E0FFFF" --target 5006016041E0FFFF

# A list that names no library: the inventory says so in one line.
printf '# nothing here yet\n\n' > "$build/testcopy/hba.conf"
console > "$work/empty.txt" 2> "$work/empty.err"
expect_in "empty list" "0 adapters" "$work/empty.txt"
expect_in "empty list warning" "names no vendor library (it is empty or only comments); console doctor checks it" "$work/empty.err"
[ "$(grep -c . "$work/empty.err")" = 1 ] && passed=$((passed + 1)) || { echo "FAILED: empty list: not one line:"; cat "$work/empty.err"; fail=$((fail + 1)); }
"$top/scripts/setup-example" "$top/examples/dual-fabric" "$work/dual"

echo "console features: $passed passed, $fail failed"
[ "$fail" = 0 ]
