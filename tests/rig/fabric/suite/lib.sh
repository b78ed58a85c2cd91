# Shared by the fabric mode's tests (sourced, after the rig suite's lib.sh).
. "$RIG_TOP/tests/rig/suite/lib.sh"
FABRIC_DIR=$RIG_TOP/tests/rig/fabric
FABRIC_NAME=20010000CF5AB001
FABRIC_FAULTS=${RIG_FABRIC_FAULTS:-/tmp/rigfabric.faults}
# The zone sets of tests/rig/fabric (zones.txt, zonesets/) in their wire layout.
HEX_PROD=080000007269675f70726f640000000107000000696e695f7467740000000002010000002000020000000a01010000002000020000000b01
HEX_OUT=070000007269675f6f75740000000001090000007467745f616c6f6e6500000000000002010000002000020000000b01010000002000020000000099
HEX_PORTS=090000007269675f706f727473000000000000010700000062795f706f72740000000002020000000100010000000000030000000001020000000000

# The zone database as the fabric holds it: its wire layout in hex, or none.
fabric_db() { cat "$RIG_OUT/fabric/active-zoneset.hex"; }
# fabric_faults RULE...: the fabric's fault rules from now on (none: no rules).
fabric_faults() { printf '%s\n' "$@" >"$FABRIC_FAULTS.new" && mv "$FABRIC_FAULTS.new" "$FABRIC_FAULTS"; }
# The initiator's remote port for the target (INI_RPORT), if it has one.
fabric_target_rport() {
  local r
  INI_RPORT=""
  for r in /sys/class/fc_remote_ports/rport-"$INI_H":*; do
    [ "$(cat "$r/port_name" 2>/dev/null)" = "0x$(echo "$RIG_PWWN_TGT" | tr A-F a-f)" ] && INI_RPORT=$(basename "$r")
  done
  [ -n "$INI_RPORT" ]
}
# The console on the deliverable. Under TCG the JVM itself has died with
# SIGILL in JIT-compiled code now and then (seen once in 12 calls); such a
# run is noted in $WORK/jvm-notes (shown by fabric_done) and made once more.
console() {
  local rc try
  for try in 1 2; do
    rc=0
    PATH="$RIG_JDK/bin:$PATH" CXSNIAHBA_BUILD="$RIG_BUILD" "$RIG_TOP/scripts/console" \
      --library "$RIG_BUILD/libcxsniahba.so" "$@" >"$WORK/console.out" 2>"$WORK/console.err" || rc=$?
    [ $try = 1 ] && [ $rc = 134 ] && grep -q "fatal error has been detected by the Java Runtime" \
      "$WORK/console.out" "$WORK/console.err" || break
    { echo "note: the console's JVM died (exit 134) in: console $*"; grep -h "SIGILL\|SIGSEGV\|Problematic frame" -A1 \
      "$WORK/console.out" "$WORK/console.err"; } >>"$WORK/jvm-notes"
  done
  cat "$WORK/console.out"
  cat "$WORK/console.err" >&2
  return $rc
}
fabric_done() {
  [ -f "$WORK/jvm-notes" ] && sed 's/^/    /' "$WORK/jvm-notes"
  rig_done
}
show() { sed 's/^/    | /' "$1"; }
