# Sourced by the setup step: the links of the fabric mode, fcini <-> fsw1
# (fabric port 1) and fctgt <-> fsw2 (port 2), and the fabric on them.
#   RIG_FABRIC_ZONES  its zone database at the start (default zones.txt here)
#   RIG_FABRIC_FAULTS its fault rules file (default /tmp/rigfabric.faults; a
#                     test writes it, the fabric rereads it when it changes)
fabric_here=$RIG_TOP/tests/rig/fabric
log "veth pairs fcini <-> fsw1, fctgt <-> fsw2, rigfabric on fsw1 fsw2"
/usr/sbin/ip link add fcini type veth peer name fsw1 || return 1
/usr/sbin/ip link add fctgt type veth peer name fsw2 || return 1
for l in fsw1 fsw2; do /usr/sbin/ip link set $l mtu 9000 up || return 1; done
mkdir -p "$RIG_OUT/fabric"
"$RIG_BUILD/rigfabric/rigfabric" -z "${RIG_FABRIC_ZONES:-$fabric_here/zones.txt}" \
  -f "${RIG_FABRIC_FAULTS:-/tmp/rigfabric.faults}" -d "$RIG_OUT/fabric" -p "$RIG_OUT/fabric/ct.pcap" \
  fsw1 fsw2 >"$RIG_OUT/fabric/fabric.log" 2>&1 &
echo $! >/tmp/rigfabric.pid
sleep 0.2
kill -0 "$(cat /tmp/rigfabric.pid)" 2>/dev/null || { log "rigfabric did not start"; cat "$RIG_OUT/fabric/fabric.log"; return 1; }
