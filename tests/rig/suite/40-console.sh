# The project's console on the deliverable (--library build/libcxsniahba.so,
# which reads /etc/hba.conf naming libcxsfc.so): text, --json and doctor
# show the real HBA, port, remote port and units; the fabric queries fail
# cleanly in point to point, and the console says so in one line.
. "$RIG_TOP/tests/rig/suite/lib.sh"
needs_cxsfc
console() { PATH="$RIG_JDK/bin:$PATH" CXSNIAHBA_BUILD="$RIG_BUILD" "$RIG_TOP/scripts/console" \
  --library "$RIG_BUILD/libcxsniahba.so" "$@"; }
show() { sed 's/^/    | /' "$1"; }

rc=0
console >"$WORK/text" 2>"$WORK/text.err" </dev/null || rc=$?
expect "console: exit code" "$rc" 0
show "$WORK/text"
grep -q "^Adapter 0:" "$WORK/text" && ok "console: the adapter" || bad "console: no adapter line"
grep -q "Port 0: $RIG_PWWN_INI" "$WORK/text" && ok "console: the initiator's port" || bad "console: no port $RIG_PWWN_INI"
grep -q "Remote port 0: $RIG_PWWN_TGT" "$WORK/text" && ok "console: the remote port" ||
  bad "console: no remote port $RIG_PWWN_TGT"
while read -r lun kind name bytes vendor product rev serial; do
  [ -n "$lun" ] || continue
  grep -q "Unit [0-9]*: disk, $vendor $product $rev, LUN $lun, /dev/sd" "$WORK/text" && ok "console: unit $product" ||
    bad "console: no unit line for $vendor $product $rev"
done <<<"$RIG_DISKS"
if [ -s "$WORK/text.err" ]; then
  echo "    standard error:"; show "$WORK/text.err"
fi

rc=0
console --json >"$WORK/json" 2>"$WORK/json.err" </dev/null || rc=$?
expect "console --json: exit code" "$rc" 0
for want in '"schemaVersion": 1' "\"$RIG_PWWN_INI\"" "\"$RIG_PWWN_TGT\"" CXSRIG BIGDISK-B; do
  grep -qF -- "$want" "$WORK/json" && ok "console --json has $want" || bad "console --json lacks $want"
done

rc=0
console doctor >"$WORK/doctor" 2>&1 </dev/null || rc=$?
expect "console doctor: exit code" "$rc" 0
show "$WORK/doctor"
grep -qF "$CXSFC" "$WORK/doctor" && ok "doctor names libcxsfc.so" || bad "doctor does not name $CXSFC"

# No fabric: the zone set query says so in one line.
rc=0
console zoning show >"$WORK/zoning" 2>"$WORK/zoning.err" </dev/null || rc=$?
expect "console zoning show: exit code" "$rc" 0
show "$WORK/zoning"
show "$WORK/zoning.err"
expect "console zoning show: one line" "$(cat "$WORK/zoning" "$WORK/zoning.err" | grep -c .)" 1
grep -qi "no fabric" "$WORK/zoning" && ok "console zoning show says there is no fabric" ||
  bad "console zoning show does not say there is no fabric"
rig_done
