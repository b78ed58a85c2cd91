#!/usr/bin/env bash
# The console's zoning commands on copies of the small example and of the
# dual-fabric example: zone set files checked before the library is loaded,
# pasted WWN forms, unknown fabrics, show, dry runs, refusals that say why,
# and confirmation on a terminal. What reached the fabric is read from the
# simulated library's journal and from the zone server's state.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${CXSNIAHBA_BUILD:-$top/build}
export CXSNIAHBA_BUILD=$build
work=$build/test-tmp/console-zoning
fail=0
passed=0
. "$top/tests/console/lib.sh"
mkdir -p "$work"

fabric_a=100000051E0A0000
small=$work/small
journal=$small/a-small.so.journal

# A fresh copy of the small example (fabric A, active zone set prod_a), its
# fabric description changed by the sed expression given, if any.
fresh() {
  "$top/scripts/setup-example" --journal "$top/tests/fixtures/simhba-small" "$small"
  if [ $# -gt 0 ]; then sed -i "$1" "$small/a-small.so.json"; fi
}
# The journals a run wrote have lines: the copies keep their journal
# (setup-example --journal), so finding no request in them means none was
# sent. (sent counts nothing, not 0, when the journal is missing.)
journal_kept() {  # label, journal files...
  local label=$1 f
  shift
  for f in "$@"; do
    if [ -s "$f" ]; then passed=$((passed + 1)); else echo "FAILED: $label: no calls in $f"; fail=$((fail + 1)); fi
  done
}
# Zone Server activations (0201) or deactivations (0203) in the journal.
sent() {  # command
  grep -c "^SendCTPassThru .* 01000000fa030000$1" "$journal" 2>/dev/null || true
}
expect_sent() {  # label, command, count
  if [ "$(sent "$2")" = "$3" ]; then passed=$((passed + 1)); else
    echo "FAILED: $1: $(sent "$2") requests $2 in the journal, not $3"; fail=$((fail + 1)); fi
}
active_is() {  # label, zone set name or none
  "$top/scripts/console" zoning show --fabric $fabric_a > "$work/show.txt" < /dev/null
  expect_in "$1" "  active zone set: $2" "$work/show.txt"
}

cat > "$work/maint.json" <<'JSON'
{"name": "maint", "zones": [{"name": "maint_z", "members": ["21:00:00:e0:8b:0a:1b:2c", "0x5006048accc86a32", "1~4"]}]}
JSON

# ---- a zone set file is checked completely before the library is loaded ----
fresh
cat > "$work/bad.json" <<'JSON'
{"name": "maint", "zones": [
  {"name": "z1", "members": ["nothex", "~", "^", 5, null, "21:00:00:E0:8B:0A:1B:2C", "210000E08B0A1B2"]},
  {"name": "z2", "members": "210000E08B0A1B2C"},
  {"name": "z1", "members": ["1~300000"]}]}
JSON
rc=0
"$top/scripts/console" zoning activate --fabric $fabric_a --file "$work/bad.json" > "$work/bad.out" 2> "$work/bad.err" || rc=$?
[ "$rc" = 2 ] && passed=$((passed + 1)) || { echo "FAILED: invalid zone set file: exit $rc, not 2"; fail=$((fail + 1)); }
for line in \
  "console: $work/bad.json: zone \"z1\", member 1: \"nothex\" is not a WWN (16 hex digits), a domain~port or a ^fabric address" \
  "console: $work/bad.json: zone \"z1\", member 2: \"~\": a domain~port member takes two decimal numbers, e.g. 1~4" \
  "console: $work/bad.json: zone \"z1\", member 3: \"^\": a fabric address takes 1 to 6 hex digits after ^, e.g. ^10400" \
  "console: $work/bad.json: zone \"z1\", member 4: 5 is not a text" \
  "console: $work/bad.json: zone \"z1\", member 5: null is not a text" \
  "console: $work/bad.json: zone \"z1\", member 7: \"210000E08B0A1B2\" is not a WWN (16 hex digits)" \
  "console: $work/bad.json: zone \"z2\": \"members\" must be a list of texts, found \"210000E08B0A1B2C\"" \
  "console: $work/bad.json: zone \"z1\": zone 1 has the same name" \
  "console: $work/bad.json: zone \"z1\", member 1: \"1~300000\": port 300000 is outside 0-65535" \
  "console: $work/bad.json: 9 problems; nothing was sent"; do
  expect_in "invalid file" "$line" "$work/bad.err"
done
[ "$(grep -c . "$work/bad.err")" = 10 ] && passed=$((passed + 1)) || { echo "FAILED: not one line per problem:"; cat "$work/bad.err"; fail=$((fail + 1)); }
[ ! -s "$work/bad.out" ] && passed=$((passed + 1)) || { echo "FAILED: invalid file wrote to standard output"; fail=$((fail + 1)); }
[ ! -s "$journal" ] && passed=$((passed + 1)) || { echo "FAILED: the library was loaded for an invalid file:"; cat "$journal"; fail=$((fail + 1)); }
# The limits the library applies: 20 zones, a 4096-byte payload.
{ printf '{"name": "many", "zones": ['
  for i in $(seq 1 21); do printf '%s{"name": "z%d", "members": ["1~%d"]}' "$([ "$i" = 1 ] || echo ,)" "$i" "$i"; done
  printf ']}\n'; } > "$work/many.json"
failure "21 zones" 2 "the zone set has 21 zones; the library activates at most 20" zoning activate --fabric $fabric_a --file "$work/many.json"
{ printf '{"name": "big", "zones": [{"name": "z", "members": ['
  for i in $(seq 1 400); do printf '%s"^%x"' "$([ "$i" = 1 ] || echo ,)" "$((0x10000 + i))"; done
  printf ']}]}\n'; } > "$work/big.json"
failure "encoded size" 2 "the zone set encodes to 4824 bytes; a zone server request holds 4096" zoning activate --fabric $fabric_a --file "$work/big.json"
failure "unreadable file" 2 "cannot read $work/none.json" zoning activate --fabric $fabric_a --file "$work/none.json"
[ ! -s "$journal" ] && passed=$((passed + 1)) || { echo "FAILED: the library was loaded for a refused file"; fail=$((fail + 1)); }

# ---- pasted WWN forms, normalised; the fabric changes ----
fresh
"$top/scripts/console" zoning activate --fabric 10:00:00:05:1e:0a:00:00 --file "$work/maint.json" > "$work/act.txt" < /dev/null
expect_in "pasted forms" "activated zone set maint on fabric $fabric_a" "$work/act.txt"
expect_in "members read back normalised" "      5006048ACCC86A32" "$work/act.txt"
expect_not_in "no question without a terminal" "[y/N]" "$work/act.txt"
expect_sent "activation sent once" 0201 1
active_is "activated" maint
"$top/scripts/console" zoning deactivate --fabric 0x100000051e0a0000 > "$work/deact.txt" < /dev/null
expect_in "deactivation, 0x form" "deactivated the active zone set of fabric $fabric_a" "$work/deact.txt"
active_is "deactivated" none

# ---- show, and a fabric the walk did not find ----
dual=$work/dual
"$top/scripts/setup-example" --journal "$top/examples/dual-fabric" "$dual"
"$top/scripts/console" zoning show > "$work/show-all.txt"
expect_in "show fabric A" "Fabric 100000051E0A0000" "$work/show-all.txt"
expect_in "show fabric B" "Fabric 100000051E0B0000" "$work/show-all.txt"
expect_in "show zone set" "  active zone set: prod_b" "$work/show-all.txt"
"$top/scripts/console" zoning show --fabric 10-00-00-05-1E-0B-00-00 > "$work/show-b.txt"
expect_in "show one fabric" "Fabric 100000051E0B0000" "$work/show-b.txt"
expect_not_in "show one fabric only" "Fabric 100000051E0A0000" "$work/show-b.txt"
"$top/scripts/console" --json zoning show --fabric 100000051E0B0000 > "$work/show-b.json"
expect_in "show --json" '"schemaVersion": 1' "$work/show-b.json"
expect_in "show --json zone set" '"name": "prod_b"' "$work/show-b.json"
failure "unknown fabric" 8 "no walked port is on fabric 1000000000000009; the walk found fabrics 100000051E0A0000, 100000051E0B0000" \
  zoning activate --fabric 1000000000000009 --file "$work/maint.json"
failure "unknown fabric, show" 8 "no walked port is on fabric 1000000000000009; the walk found fabrics" zoning show --fabric 1000000000000009
failure "unknown fabric, deactivation" 8 "no walked port is on fabric 1000000000000009" zoning deactivate --fabric 1000000000000009
journal_kept "the walks of the unknown fabric" "$dual/a-qlogic.so.journal" "$dual/b-emulex.so.journal"
if grep -h "^SendCTPassThru .* 01000000fa030000020" "$dual"/*.journal; then
  echo "FAILED: a zone set request went out for an unknown fabric"; fail=$((fail + 1))
else
  passed=$((passed + 1))
fi

# ---- dry run: what would be sent and what it changes, nothing sent ----
fresh
"$top/scripts/console" zoning activate --fabric $fabric_a --file "$work/maint.json" --dry-run > "$work/dry.txt"
for line in "zone set maint for fabric $fabric_a: 1 zone, 3 members, 68 of 4096 bytes" "  zone maint_z" \
  "    210000E08B0A1B2C" "    5006048ACCC86A32" "against the active zone set prod_a:" \
  "  replaces the active zone set \"prod_a\"" "  + zone maint_z" "  +   1~4" "  - zone qla_symm" \
  "dry run: nothing was sent"; do
  expect_in "dry run" "$line" "$work/dry.txt"
done
expect_sent "dry run sends nothing" 0201 0
active_is "dry run changes nothing" prod_a

# ---- refusals say why: the zone server's reason, the library's reason ----
fresh 's/"zone_server": {/"zone_server": {"activate_reject": {"reason": 9, "explanation": 26}, "deactivate_reject": {"reason": 9, "explanation": 22}, /'
failure "zone server rejects activation" 1 \
  "console: activation of zone set maint refused for fabric $fabric_a: the zone server rejected it: reason 0x09 UNABLE TO PERFORM, explanation 0x1A Invalid Zone Set Definition" \
  zoning activate --fabric $fabric_a --file "$work/maint.json"
failure "zone server rejects deactivation" 1 \
  "console: deactivation refused for fabric $fabric_a: the zone server rejected it: reason 0x09 UNABLE TO PERFORM, explanation 0x16 Deactivate Zone Set Failed" \
  zoning deactivate --fabric $fabric_a
active_is "rejects change nothing" prod_a
# With --trace 2 the call's trace is shown as well.
rc=0
"$top/scripts/console" --trace 2 zoning deactivate --fabric $fabric_a > /dev/null 2> "$work/traced.err" < /dev/null || rc=$?
[ "$rc" = 1 ] && passed=$((passed + 1)) || { echo "FAILED: traced refusal: exit $rc, not 1"; fail=$((fail + 1)); }
expect_in "traced refusal shows the trace" "	Reason Code   : 0x09   : UNABLE TO PERFORM" "$work/traced.err"
expect_in "traced refusal says why" "explanation 0x16 Deactivate Zone Set Failed" "$work/traced.err"
# An accept in another server's preamble is no answer.
fresh 's/"fabA": {/"fabA": {"raw": {"03:0201": "01000000 fc030000 8002 0000 00000000", "03:0203": "01000000 fa010000 8002 0000 00000000"}, /'
failure "foreign accept of an activation" 1 \
  "the library said: malformed CT response: GS_Type 0xFC, GS_Subtype 0x03 do not answer a request of GS_Type 0xFA, GS_Subtype 0x03" \
  zoning activate --fabric $fabric_a --file "$work/maint.json"
failure "foreign accept of a deactivation" 1 \
  "the library said: malformed CT response: GS_Type 0xFA, GS_Subtype 0x01 do not answer a request of GS_Type 0xFA, GS_Subtype 0x03" \
  zoning deactivate --fabric $fabric_a
expect_sent "foreign accepts: each sent once" 0201 1
active_is "foreign accepts change nothing" prod_a
fresh 's/"fabA": {/"fabA": {"hba_status": {"03:0201": 1}, /'
failure "vendor library fails the request" 1 "the vendor library failed the CT request (HBA status 1)" \
  zoning activate --fabric $fabric_a --file "$work/maint.json"

# ---- on a terminal a change is confirmed first ----
if command -v script > /dev/null; then
  on_tty() {  # answer, console options... (exit code in tty_rc, output in $work/tty.txt)
    local answer=$1
    shift
    tty_rc=0
    printf '%s\n' "$answer" | script -qec "$(printf '%q ' "$top/scripts/console" "$@")" /dev/null > "$work/tty.txt" 2>&1 || tty_rc=$?
  }
  fresh
  on_tty n zoning activate --fabric $fabric_a --file "$work/maint.json"
  [ "$tty_rc" = 9 ] && passed=$((passed + 1)) || { echo "FAILED: declined activation: exit $tty_rc, not 9"; cat "$work/tty.txt"; fail=$((fail + 1)); }
  expect_in "question shows the change" "  - zone qla_symm" "$work/tty.txt"
  expect_in "question" "activate zone set maint on fabric $fabric_a? [y/N]" "$work/tty.txt"
  expect_in "declined" "console: not confirmed: nothing was sent" "$work/tty.txt"
  expect_sent "declined activation sends nothing" 0201 0
  on_tty n zoning deactivate --fabric $fabric_a
  [ "$tty_rc" = 9 ] && passed=$((passed + 1)) || { echo "FAILED: declined deactivation: exit $tty_rc, not 9"; fail=$((fail + 1)); }
  expect_in "deactivation question" "the active zone set of fabric $fabric_a is prod_a" "$work/tty.txt"
  expect_sent "declined deactivation sends nothing" 0203 0
  active_is "declined changes nothing" prod_a
  on_tty y zoning activate --fabric $fabric_a --file "$work/maint.json"
  [ "$tty_rc" = 0 ] && passed=$((passed + 1)) || { echo "FAILED: confirmed activation: exit $tty_rc"; cat "$work/tty.txt"; fail=$((fail + 1)); }
  expect_in "confirmed" "activated zone set maint on fabric $fabric_a" "$work/tty.txt"
  on_tty "" zoning deactivate --fabric $fabric_a --yes
  [ "$tty_rc" = 0 ] && passed=$((passed + 1)) || { echo "FAILED: --yes on a terminal: exit $tty_rc"; cat "$work/tty.txt"; fail=$((fail + 1)); }
  expect_not_in "--yes asks nothing" "[y/N]" "$work/tty.txt"
  active_is "confirmed changes" none
else
  echo "note: no script command here; confirmation on a terminal not checked"
fi

# ---- bad arguments ----
failure "--dry-run with deactivate" 2 "zoning deactivate takes --fabric WWN and --yes only" zoning deactivate --fabric $fabric_a --dry-run
failure "show with a file" 2 "zoning show takes only --fabric WWN" zoning show --file "$work/maint.json"
failure "bad fabric WWN" 2 "--fabric takes a WWN of 16 hex digits, not '10:00:00:05:1e:0a:00'" zoning show --fabric 10:00:00:05:1e:0a:00
failure "unknown action" 2 "zoning takes show, activate or deactivate" zoning frob
failure "adapter with zoning" 2 "zoning show takes --fabric, not --adapter or --port" --adapter 0 zoning show
failure "--yes without zoning" 2 "--file, --dry-run and --yes are for zoning" --yes

echo "console zoning: $passed passed, $fail failed"
[ "$fail" = 0 ]
