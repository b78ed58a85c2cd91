# The rig itself: the initiator sees one remote port that is an FCP target,
# and every disk answers sg3_utils with the identity and size it was given.
. "$RIG_TOP/tests/rig/suite/lib.sh"
rig_initiator || { bad "no initiator fc_host with WWPN $RIG_PWWN_INI and remote port"; rig_done; }
ok "initiator $INI_HOST, remote port $INI_RPORT"
roles=$(cat "/sys/class/fc_remote_ports/$INI_RPORT/roles")
case $roles in *"FCP Target"*) ok "remote port roles: $roles" ;; *) bad "remote port roles: $roles" ;; esac
expect "remote port WWPN" "$(cat "/sys/class/fc_remote_ports/$INI_RPORT/port_name")" \
  "0x$(echo "$RIG_PWWN_TGT" | tr A-F a-f)"
rig_units
while read -r lun kind name bytes vendor product rev serial; do
  [ -n "$lun" ] || continue
  line=$(rig_units | awk -v l="$lun" '{split($1, a, ":"); if (a[4] == l) print}')
  [ -n "$line" ] || { bad "LUN $lun: no SCSI device"; continue; }
  set -- $line
  sg=$2
  inq=$(sg_inq "$sg")
  expect "LUN $lun vendor" "$(echo "$inq" | sed -n 's/^ *Vendor identification: //p' | sed 's/ *$//')" "$vendor"
  expect "LUN $lun product" "$(echo "$inq" | sed -n 's/^ *Product identification: //p' | sed 's/ *$//')" "$product"
  expect "LUN $lun revision" "$(echo "$inq" | sed -n 's/^ *Product revision level: //p' | sed 's/ *$//')" "$rev"
  expect "LUN $lun unit serial (VPD 0x80)" "$(sg_vpd -p 0x80 "$sg" | sed -n 's/^ *Unit serial number: //p')" "$serial"
  sg_vpd -p 0x83 "$sg" >"$WORK/vpd83" 2>&1 && grep -q "0x6001405" "$WORK/vpd83" &&
    ok "LUN $lun device identification (VPD 0x83) has an NAA identifier" ||
    { bad "LUN $lun VPD 0x83"; cat "$WORK/vpd83"; }
  cap=$(sg_readcap -l "$sg")
  blocks=$(echo "$cap" | sed -n 's/.*Number of logical blocks=\([0-9]*\).*/\1/p')
  blen=$(echo "$cap" | sed -n 's/.*Logical block length=\([0-9]*\) bytes.*/\1/p')
  expect "LUN $lun capacity in bytes (READ CAPACITY(16))" "$((blocks * blen))" "$bytes"
  run_ok "LUN $lun REPORT LUNS" sg_luns "$sg"
  run_ok "LUN $lun TEST UNIT READY" sg_turs "$sg"
done <<<"$RIG_DISKS"
rig_done
