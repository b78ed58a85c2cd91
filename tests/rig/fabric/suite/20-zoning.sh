# Zoning over the real transport, through the deliverable, libcxsfc.so and
# the console: the zone set the fabric holds is the one published; an
# activation that leaves the initiator out takes the target's units away and
# a deactivation brings them back; every refusal leaves the zone database
# as it was.
. "$RIG_TOP/tests/rig/fabric/suite/lib.sh"
needs_cxsfc
rig_initiator || { bad "no initiator fc_host with WWPN $RIG_PWWN_INI"; rig_done; }
fabric_faults
# A target zoned out is removed when its dev_loss_tmo runs out.
for r in /sys/class/fc_remote_ports/rport-*; do echo 3 >"$r/dev_loss_tmo" 2>/dev/null; done
echo 3 >"/sys/class/fc_host/$INI_HOST/dev_loss_tmo" 2>/dev/null
units() { rig_units | grep -vc ' /dev/none$'; }
walk_units() { console </dev/null 2>/dev/null | grep -c "Unit [0-9]*: "; }

rc=0
console zoning show >"$WORK/show" 2>"$WORK/show.err" </dev/null || rc=$?
expect "zoning show: exit code" "$rc" 0
show "$WORK/show"
for want in "$FABRIC_NAME" rig_prod ini_tgt "$RIG_PWWN_INI" "$RIG_PWWN_TGT"; do
  grep -q "$want" "$WORK/show" && ok "zoning show has $want" || bad "zoning show lacks $want"
done
rc=0
console --json zoning show >"$WORK/show.json" 2>/dev/null </dev/null || rc=$?
expect "zoning show --json: exit code" "$rc" 0
grep -q '"rig_prod"' "$WORK/show.json" && ok "zoning show --json: the active zone set" || { bad "json"; show "$WORK/show.json"; }

# Out: the initiator in no zone with the target.
rc=0
console zoning activate --fabric $FABRIC_NAME --file "$FABRIC_DIR/zonesets/out.json" --yes >"$WORK/act" 2>"$WORK/act.err" \
  </dev/null || rc=$?
expect "activate rig_out: exit code" "$rc" 0
show "$WORK/act"; show "$WORK/act.err"
grep -q "^activated zone set rig_out on fabric $FABRIC_NAME" "$WORK/act" && ok "activate rig_out: the console says so" ||
  bad "activate rig_out: no 'activated' line"
expect "zone database after rig_out, byte for byte" "$(fabric_db)" "$HEX_OUT"
i=0
while [ "$(units)" != 0 ] && [ $i -lt 60 ]; do sleep 0.5; i=$((i + 1)); done
expect "units of the zoned-out target" "$(units)" 0
expect "units in the next walk" "$(walk_units)" 0

rc=0
console zoning deactivate --fabric $FABRIC_NAME --yes >"$WORK/deact" 2>"$WORK/deact.err" </dev/null || rc=$?
expect "deactivate: exit code" "$rc" 0
grep -q "^deactivated the active zone set of fabric $FABRIC_NAME" "$WORK/deact" && ok "deactivate: the console says so" ||
  { bad "deactivate: no 'deactivated' line"; show "$WORK/deact"; show "$WORK/deact.err"; }
expect "zone database after deactivation" "$(fabric_db)" none
fabric_target_rport_wait() {
  local i=0
  while [ $i -lt 120 ]; do fabric_target_rport && rig_wait_disks "" 1 && return 0; sleep 0.5; i=$((i + 1)); done
  return 1
}
fabric_target_rport_wait && ok "the target's units are back" || bad "units after deactivation: $(units)"
expect "units in the walk after deactivation" "$(walk_units)" "$(echo "$RIG_DISKS" | grep -c .)"

# Both ports again, by domain and port, and by address.
rc=0
console zoning activate --fabric $FABRIC_NAME --file "$FABRIC_DIR/zonesets/both.json" --yes >"$WORK/both" 2>&1 </dev/null ||
  rc=$?
expect "activate rig_ports: exit code" "$rc" 0
expect "zone database after rig_ports" "$(fabric_db)" "$HEX_PORTS"
sleep 5
expect "units in the walk under rig_ports" "$(walk_units)" "$(echo "$RIG_DISKS" | grep -c .)"

# Refusals: -1 from the library, exit 1 and one line from the console, the
# zone database unchanged.
refused() { # LABEL RULE WANT COMMAND...
  local label=$1 rule=$2 want=$3 rc=0
  shift 3
  fabric_faults "$rule"
  console "$@" --yes >"$WORK/r.out" 2>"$WORK/r.err" </dev/null || rc=$?
  expect "$label: exit code" "$rc" 1
  expect "$label: one line" "$(grep -c . "$WORK/r.err")" 1
  grep -qF -- "$want" "$WORK/r.err" && ok "$label: says '$want'" || { bad "$label: reason"; show "$WORK/r.err"; }
  expect "$label: zone database unchanged" "$(fabric_db)" "$HEX_PORTS"
}
act="zoning activate --fabric $FABRIC_NAME --file $FABRIC_DIR/zonesets/out.json"
refused "reject" "fa:03:0201 reject 09 16" "explanation 0x16 Deactivate Zone Set Failed" $act
refused "timeout" "fa:03:0201 drop" "HBA status" $act
refused "foreign answer" "fa:03:0201 foreign fa 01" "malformed CT response" $act
refused "short answer" "fa:03:0201 short 8" "refused" $act
refused "deactivation reject" "fa:03:0203 reject 09 16" "Deactivate Zone Set Failed" zoning deactivate --fabric $FABRIC_NAME
# Three adapters on this fabric (the target's port and two initiator ports):
# one refused activation is tried on the next adapter.
fabric_faults "fa:03:0201 reject 09 16 times 1"
before=$(grep -c "activate zone set" "$RIG_OUT/fabric/fabric.log")
rc=0
console $act --yes >"$WORK/next" 2>"$WORK/next.err" </dev/null || rc=$?
expect "refused on one adapter, accepted on the next: exit code" "$rc" 0
expect "accepted on the next adapter: zone database" "$(fabric_db)" "$HEX_OUT"
sent=$(grep "activate zone set" "$RIG_OUT/fabric/fabric.log" | tail -n +$((before + 1)))
echo "$sent" | sed 's/^/    /'
expect "two activation requests" "$(echo "$sent" | grep -c .)" 2
expect "from two ports" "$(echo "$sent" | sed -n 's/.*] CT \([0-9a-f]*\) .*/\1/p' | sort -u | grep -c .)" 2
expect "the first rejected, the second accepted" "$(echo "$sent" | sed -n 's/.*bytes: \([A-Z]*\) .*/\1/p' | tr '\n' ' ')" \
  "REJECT ACCEPT "
fabric_faults
grep -q "fault: fa:03:0201 reject 09 16" "$RIG_OUT/fabric/fabric.log" && ok "the fabric logged its faults" ||
  bad "the fabric log has no fault lines"
fabric_done
