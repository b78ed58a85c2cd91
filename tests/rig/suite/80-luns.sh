# A LUN added and one removed through LIO's configfs, each followed by a
# rescan of the initiator (as an administrator does), appear and disappear
# on the next walk. Runs last: it leaves the rig's disks changed.
. "$RIG_TOP/tests/rig/suite/lib.sh"
rig_initiator || { bad "no initiator"; rig_done; }
LIO_TPG=$LIO/fc/$RIG_WWPN_TGT/tpgt_1
LIO_ACL=$LIO_TPG/acls/$RIG_WWPN_INI
want=$(echo "$RIG_DISKS" | grep -c .)
walk() { # NAME: a walk of the initiator's port; its unit products, one a line
  host_driver "$1" getAdapters "update $RIG_PWWN_INI" || { bad "walk $1"; return; }
  sed -n 's/^  L S_PID_[A-Z0-9]*=//p' "$WORK/$1.results"
}
unit_of() { rig_units | awk -v l="$1" '{split($1, a, ":"); if (a[4] == l) print $2}'; }

set -- $RIG_EXTRA_DISK
lun=$1 product=$6
lio_disk "$2" "$3" "$4" "$5" "$6" "$7" "$8" && lio_map "$lun" "fileio_0/$3" && ok "LUN $lun added ($product)" ||
  bad "adding LUN $lun"
echo "- - -" >"/sys/class/scsi_host/$INI_HOST/scan"
rig_wait_disks $((want + 1)) 60 && ok "rescan: $((want + 1)) disks" || bad "rescan did not find LUN $lun"
sg=$(unit_of "$lun")
expect "sg_inq of the new LUN" "$(sg_inq "$sg" | sed -n 's/^ *Product identification: //p' | sed 's/ *$//')" "$product"
if [ -n "$CXSFC" ]; then
  needs_cxsfc
  units=$(walk added)
  expect "the walk after the addition: units" "$(echo "$units" | grep -c .)" $((want + 1))
  echo "$units" | grep -q "^$product *\$" && ok "the walk has $product" || bad "the walk lacks $product"
fi

# LUN 2 withdrawn from the initiator; the rescan drops the device that no
# longer answers.
gone=2
gone_product=$(echo "$RIG_DISKS" | awk -v l=$gone '$1 == l {print $6}')
lio_unmap $gone && ok "LUN $gone removed ($gone_product)" || bad "removing LUN $gone"
dev=$(rig_units | awk -v l=$gone '{split($1, a, ":"); if (a[4] == l) print $1}')
sg_turs "$(unit_of $gone)" >/dev/null 2>&1 && bad "LUN $gone still answers" || ok "LUN $gone no longer answers"
[ -n "$dev" ] && echo 1 >"/sys/class/scsi_device/$dev/device/delete"
echo "- - -" >"/sys/class/scsi_host/$INI_HOST/scan"
rig_wait_disks "$want" 60 && ok "rescan: $want disks" || bad "the device of LUN $gone stayed"
[ -z "$(unit_of $gone)" ] && ok "no device for LUN $gone" || bad "LUN $gone came back"
if [ -n "$CXSFC" ]; then
  units=$(walk removed)
  expect "the walk after the removal: units" "$(echo "$units" | grep -c .)" "$want"
  echo "$units" | grep -q "^$gone_product *\$" && bad "the walk still has $gone_product" || ok "the walk lacks $gone_product"
  echo "$units" | grep -q "^$product *\$" && ok "the walk still has $product" || bad "the walk lost $product"
fi
[ -n "$CXSFC" ] || skip_rest "this build has no libcxsfc.so: the walks were not run"
rig_done
