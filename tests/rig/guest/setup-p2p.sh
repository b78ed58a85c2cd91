#!/bin/sh
# The point-to-point rig: a veth pair, FCoE in VN2VN mode on both ends, and
# the kernel SCSI target (LIO, fabric tcm_fc) on one end exporting the rig's
# disks to the other. Both FC ports live in this one kernel, so the guest has
# two fc_hosts; the initiator is the one with RIG_PWWN_INI. Ends when the
# initiator's remote port is an FCP target and its disks are attached.
# A mode with a fabric replaces this step (the variable RIG_SETUP).
set -u
here=$(dirname "$0")
. "$here/disks.sh"
. "$here/lio.sh"
up() { cut -d' ' -f1 /proc/uptime; }
log() { echo "[$(up)] $*"; }

# busybox sh runs its own applets before PATH: its ip knows no veth.
/usr/sbin/ip link set lo up
if [ -n "${RIG_LINKS:-}" ]; then
  # another mode's links between fcini and fctgt (a fabric's, say)
  . "$RIG_LINKS" || exit 1
else
  log "veth pair fcini <-> fctgt"
  /usr/sbin/ip link add fcini type veth peer name fctgt || exit 1
fi
/usr/sbin/ip link set fcini address $RIG_MAC_INI mtu 9000 up || exit 1
/usr/sbin/ip link set fctgt address $RIG_MAC_TGT mtu 9000 up || exit 1

log "LIO backstores and the tcm_fc target"
echo "$RIG_DISKS" | while read -r lun kind name bytes vendor product rev serial; do
  [ -n "$lun" ] || continue
  lio_disk "$kind" "$name" "$bytes" "$vendor" "$product" "$rev" "$serial" || { log "disk $name failed"; exit 1; }
done || exit 1
lio_target "$RIG_WWPN_TGT" "$RIG_WWPN_INI" || exit 1
echo "$RIG_DISKS" | while read -r lun kind name rest; do
  [ -n "$lun" ] || continue
  case $kind in fileio) b=fileio_0/$name ;; *) b=rd_mcp_0/$name ;; esac
  lio_map "$lun" "$b" || { log "LUN $lun failed"; exit 1; }
done || exit 1
want=$(echo "$RIG_DISKS" | grep -c .)

# fcoe controller for a net device, switched to VN2VN and enabled
fcoe_vn2vn() {
  echo "$1" >/sys/bus/fcoe/ctlr_create || return 1
  for c in /sys/bus/fcoe/devices/ctlr_*; do
    [ "$(basename "$(readlink -f "$c/..")")" = "$1" ] || continue
    echo "${RIG_FCOE_MODE:-vn2vn}" >"$c/mode" && echo 1 >"$c/enabled" && return 0
  done
  return 1
}
log "FCoE ${RIG_FCOE_MODE:-vn2vn} on both ends"
fcoe_vn2vn fctgt || { log "fcoe on fctgt failed"; exit 1; }
fcoe_vn2vn fcini || { log "fcoe on fcini failed"; exit 1; }

log "waiting for the FCP target and $want disks"
end=$(( $(cut -d. -f1 /proc/uptime) + ${RIG_WAIT:-120} ))
while [ "$(cut -d. -f1 /proc/uptime)" -lt $end ]; do
  disks=$(ls /sys/class/scsi_disk 2>/dev/null | wc -l)
  if grep -qs "FCP Target" /sys/class/fc_remote_ports/rport-*/roles && [ "$disks" -ge "$want" ]; then
    log "READY: $disks disks"
    exit 0
  fi
  sleep 0.5
done
log "TIMEOUT: remote ports: $(ls /sys/class/fc_remote_ports 2>/dev/null | tr '\n' ' ') disks: $disks"
dmesg | tail -n 40
exit 1
