# What the deliverable publishes in a real JVM (-Xcheck:jni), with
# /etc/hba.conf naming libcxsfc.so, against what the kernel and the disks
# say in this guest: port keys against fc_host and the remote port's sysfs
# values, unit keys against sg_inq, sg_vpd -p 0x80 / 0x83 and READ CAPACITY.
. "$RIG_TOP/tests/rig/suite/lib.sh"
. "$RIG_SUITE/sysfs-keys.sh"
needs_cxsfc
rig_initiator || { bad "no initiator"; rig_done; }
host_driver walk getAdapters "update $RIG_PWWN_INI" || { bad "the host driver's walk"; rig_done; }
r=$WORK/walk.results
cat "$r"
expect "getAdaptersNative" "$(grep -c '^getAdapters rc=0' "$r")" 1
expect "updateNative" "$(grep -c '^update rc=0' "$r")" 1
# The walked port's key suffix, A<a>P<p>, from its port WWN.
sfx=$(sed -n "s/^  P PA_PWWN_\(A[0-9]*P[0-9]*\)=$RIG_PWWN_INI\$/\1/p" "$r")
[ -n "$sfx" ] || { bad "no PA_PWWN key with $RIG_PWWN_INI"; rig_done; }
ok "the initiator is published as $sfx"
a=${sfx%P*}

fc=/sys/class/fc_host/$INI_HOST
for tag in A_MF:manufacturer A_SN:serial_number A_MOD:model A_DES:model_description A_HV:hardware_version \
  A_DV:driver_version A_ORV:optionrom_version A_FV:firmware_version; do
  expect "adapter ${tag%%:*} = fc_host ${tag#*:}" "$(value "$r" "${tag%%:*}_$a")" "$(sysfs_text "$fc/${tag#*:}")"
done
expect "A_NWWN = fc_host node_name" "$(value "$r" "A_NWWN_$a")" "$(sysfs_wwn "$fc/node_name")"
port_keys "$r" "$sfx" "$fc" local
# The remote port: the initiator's only one.
rp=/sys/class/fc_remote_ports/$INI_RPORT
expect "PA_NODP = the initiator's remote ports" "$(value "$r" "PA_NODP_$sfx")" \
  "$(ls -d /sys/class/fc_remote_ports/rport-"$INI_H":* | wc -l)"
port_keys "$r" "${sfx}DP0" "$rp" remote

# Every unit: by its OS device name, against sg3_utils on that device.
units=$(sed -n "s/^  L S_DT_${sfx}DP0L\([0-9]*\)=.*/\1/p" "$r")
expect "units published" "$(echo "$units" | grep -c .)" "$(echo "$RIG_DISKS" | grep -c .)"
expect "NOL" "$(value "$r" "NOL_${sfx}DP0")" "$(echo "$RIG_DISKS" | grep -c .)"
for l in $units; do
  u=${sfx}DP0L$l
  dev=$(value "$r" "S_OSNAME_$u")
  [ -e "$dev" ] || { bad "unit $l: S_OSNAME [$dev] is no device"; continue; }
  unit_keys "$r" "$u" "$dev"
done
rig_done
