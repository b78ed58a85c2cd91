# Shared by the suite's tests (sourced). Each test counts its checks and
# ends with rig_done.
set -u
RIG_SUITE=$RIG_TOP/tests/rig/suite
. "$RIG_TOP/tests/rig/guest/disks.sh"
. "$RIG_TOP/tests/rig/guest/lio.sh"
rig_ok=0 rig_bad=0
JAVA=$RIG_JDK/bin/java
WORK=$(mktemp -d /tmp/rig-test.XXXXXX)

ok() { rig_ok=$((rig_ok + 1)); echo "ok - $*"; }
bad() { rig_bad=$((rig_bad + 1)); echo "not ok - $*"; }
# expect LABEL GOT WANT: the two texts are the same, byte for byte.
expect() {
  if [ "$2" == "$3" ]; then ok "$1"; else bad "$1: got [$2], want [$3]"; fi
}
# run_ok LABEL COMMAND...: the command exits 0 (its output shown otherwise).
run_ok() {
  local label=$1 rc=0
  shift
  "$@" >"$WORK/run.out" 2>&1 || rc=$?
  if [ $rc = 0 ]; then ok "$label"; else bad "$label: exit $rc"; sed 's/^/    /' "$WORK/run.out"; fi
}
# Milliseconds of guest uptime (busybox date has no %N).
uptime_ms() { awk '{printf "%d", $1 * 1000}' /proc/uptime; }
skip() { echo "skip: $*"; exit 77; }
# skip_rest REASON: skipped, unless a check so far failed.
skip_rest() {
  [ "$rig_bad" = 0 ] || rig_done
  echo "$rig_ok ok"
  skip "$@"
}
rig_done() {
  echo "$rig_ok ok, $rig_bad not ok"
  [ "$rig_bad" = 0 ] || exit 1
  exit 0
}

# The initiator's fc_host (INI_HOST, e.g. host1, and INI_H its number) and
# its remote port (INI_RPORT): both FC ends live in this kernel.
rig_initiator() {
  local h r
  INI_HOST="" INI_RPORT=""
  for h in /sys/class/fc_host/host*; do
    [ "$(cat "$h/port_name")" = "0x$(echo "$RIG_PWWN_INI" | tr A-F a-f)" ] && INI_HOST=$(basename "$h")
  done
  INI_H=${INI_HOST#host}
  for r in /sys/class/fc_remote_ports/rport-"$INI_H":*; do
    [ -e "$r" ] && INI_RPORT=$(basename "$r")
  done
  [ -n "$INI_HOST" ] && [ -n "$INI_RPORT" ]
}

# The initiator's SCSI units, one line each: H:C:T:L, sg node, block node.
rig_units() {
  local d sg blk
  for d in /sys/class/scsi_device/"$INI_H":*; do
    [ -e "$d" ] || continue
    sg=$(ls "$d/device/scsi_generic" 2>/dev/null)
    blk=$(ls "$d/device/block" 2>/dev/null)
    echo "$(basename "$d") /dev/$sg /dev/${blk:-none}"
  done
}

# Waits until the initiator's remote port is online with N disks (default:
# the rig's disks); false after S seconds (default 60).
rig_wait_disks() {
  local want=${1:-$(echo "$RIG_DISKS" | grep -c .)} secs=${2:-60} i=0
  while [ $i -lt $((secs * 2)) ]; do
    if [ "$(cat "/sys/class/fc_remote_ports/$INI_RPORT/port_state" 2>/dev/null)" = Online ] &&
       [ "$(rig_units | grep -vc ' /dev/none$')" = "$want" ]; then
      return 0
    fi
    sleep 0.5
    i=$((i + 1))
  done
  return 1
}

# The vendor library of this build for Linux hosts, when the build has it.
CXSFC=${RIG_CXSFC:-}
# needs_cxsfc: the test needs it; /etc/hba.conf then names it (the
# deliverable reads that file).
needs_cxsfc() {
  [ -n "$CXSFC" ] || skip "this build has no libcxsfc.so"
  printf 'cxsfc\t%s\n' "$CXSFC" >/etc/hba.conf
}

# host_driver NAME LINES...: runs the tests' host driver (tests/jvm) on the
# deliverable in java -Xcheck:jni; its results in $WORK/NAME.results, the
# library's trace and the JVM's output in $WORK/NAME.out. False when java
# failed or reported JNI misuse (shown).
host_driver() {
  local name=$1 rc=0
  shift
  printf '%s\n' "$@" >"$WORK/$name.script"
  "$JAVA" -Xcheck:jni -cp "$RIG_BUILD/jvm-classes" com.corvexa.test.HostDriver "$RIG_BUILD/libcxsniahba.so" \
    "$WORK/$name.script" "$WORK/$name.results" >"$WORK/$name.out" 2>&1 </dev/null || rc=$?
  if [ $rc != 0 ]; then
    echo "    java exit $rc:"; tail -n 20 "$WORK/$name.out" | sed 's/^/    /'
    return 1
  fi
  if grep -E "WARNING in native method|WARNING: JNI|FATAL ERROR in native method|JNI call made" "$WORK/$name.out"; then
    return 1
  fi
}

# value FILE KEY: the value of "  X KEY=value" in a host driver's results.
value() { sed -n "s/^  [A-Z] $2=//p" "$1" | head -n 1; }
