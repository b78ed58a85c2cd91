# Sourced by the setup step: the links of the fabric mode, fcini <-> fsw1
# (fabric port 1), fctgt <-> fsw2 (port 2) and a second initiator port
# fcini2 <-> fsw3 (port 3, its FCoE controller made here), and the fabric on
# them.
#   RIG_FABRIC_ZONES  its zone database at the start (default zones.txt here)
#   RIG_FABRIC_FAULTS its fault rules file (default /tmp/rigfabric.faults; a
#                     test writes it, the fabric rereads it when it changes)
fabric_here=$RIG_TOP/tests/rig/fabric
RIG_MAC_INI2=02:00:00:00:0a:02
log "veth pairs fcini <-> fsw1, fctgt <-> fsw2, fcini2 <-> fsw3, rigfabric on fsw1 fsw2 fsw3"
/usr/sbin/ip link add fcini type veth peer name fsw1 || return 1
/usr/sbin/ip link add fctgt type veth peer name fsw2 || return 1
/usr/sbin/ip link add fcini2 type veth peer name fsw3 || return 1
for l in fsw1 fsw2 fsw3; do /usr/sbin/ip link set $l mtu 9000 up || return 1; done
/usr/sbin/ip link set fcini2 address $RIG_MAC_INI2 mtu 9000 up || return 1
mkdir -p "$RIG_OUT/fabric"
"$RIG_BUILD/rigfabric/rigfabric" -z "${RIG_FABRIC_ZONES:-$fabric_here/zones.txt}" \
  -f "${RIG_FABRIC_FAULTS:-/tmp/rigfabric.faults}" -d "$RIG_OUT/fabric" -p "$RIG_OUT/fabric/ct.pcap" \
  fsw1 fsw2 fsw3 >"$RIG_OUT/fabric/fabric.log" 2>&1 &
echo $! >/tmp/rigfabric.pid
sleep 0.2
kill -0 "$(cat /tmp/rigfabric.pid)" 2>/dev/null || { log "rigfabric did not start"; cat "$RIG_OUT/fabric/fabric.log"; return 1; }
echo fcini2 >/sys/bus/fcoe/ctlr_create || { log "fcoe on fcini2 failed"; return 1; }
for c in /sys/bus/fcoe/devices/ctlr_*; do
  [ "$(basename "$(readlink -f "$c/..")")" = fcini2 ] || continue
  echo fabric >"$c/mode" && echo 1 >"$c/enabled" || { log "fcoe on fcini2 failed"; return 1; }
done
