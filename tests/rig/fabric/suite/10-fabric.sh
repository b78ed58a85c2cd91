# The fabric itself: both FCoE ends logged in to it in fabric mode, each
# with the name server, the management server and the other end as remote
# ports, and the target's disks found through it.
. "$RIG_TOP/tests/rig/fabric/suite/lib.sh"
rig_initiator || { bad "no initiator fc_host with WWPN $RIG_PWWN_INI"; rig_done; }
for h in /sys/class/fc_host/host*; do
  expect "$(basename "$h") fabric_name" "$(cat "$h/fabric_name")" "0x$(echo $FABRIC_NAME | tr A-F a-f)"
done
expect "initiator port_id (fabric port 1)" "$(cat "/sys/class/fc_host/$INI_HOST/port_id")" 0x010100
ids=$(for r in /sys/class/fc_remote_ports/rport-"$INI_H":*; do echo "$(cat "$r/port_id") $(cat "$r/roles")"; done | sort)
expect "initiator's remote ports" "$ids" "0x010200 FCP Target, FCP Initiator
0xfffffa Management Server
0xfffffc Directory Server"
fabric_target_rport && ok "target remote port $INI_RPORT" || bad "no remote port for the target"
rig_wait_disks && ok "the target's disks through the fabric" || bad "disks: $(rig_units | wc -l)"
while read -r lun kind name bytes vendor product rev serial; do
  [ -n "$lun" ] || continue
  sg=$(rig_units | awk -v l="$lun" '{split($1, a, ":"); if (a[4] == l) print $2}')
  expect "LUN $lun product" "$(sg_inq "$sg" 2>/dev/null | sed -n 's/^ *Product identification: //p' | sed 's/ *$//')" \
    "$product"
done <<<"$RIG_DISKS"
expect "zone database at the start" "$(fabric_db)" "$HEX_PROD"
grep -q "FIP FLOGI WWPN 2000020000000a01" "$RIG_OUT/fabric/fabric.log" && ok "fabric log: the initiator's FLOGI" ||
  bad "fabric log has no FLOGI of the initiator"
rig_done
