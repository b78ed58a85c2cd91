# A link reset (issue_lip on the initiator) while a walk runs: that walk
# ends, whatever it returns, without a crash of the JVM or the kernel; the
# port and its disks come back, and the next walk is complete.
# (No remote port CT request may precede a reset in one boot: in this
# kernel that sequence crashes it. The walk sends CT through the host's
# node only.)
. "$RIG_TOP/tests/rig/suite/lib.sh"
rig_initiator || { bad "no initiator"; rig_done; }
want=$(echo "$RIG_DISKS" | grep -c .)
lip() { echo 1 >"/sys/class/fc_host/$INI_HOST/issue_lip"; }

if [ -z "$CXSFC" ]; then
  # The rig's own part: the reset and the recovery.
  lip && ok "issue_lip written" || bad "issue_lip"
  rig_wait_disks "$want" 90 && ok "remote port online with $want disks again" || bad "no recovery after issue_lip"
  dmesg | grep -q "BUG:" && bad "the kernel reported a BUG" || ok "no kernel BUG"
  skip_rest "this build has no libcxsfc.so: the walks were not run"
fi
needs_cxsfc

# Walks in a row; the reset comes as soon as the first has returned, so the
# second is running and the port is down during the later ones.
walks=${RIG_LIP_WALKS:-20}
script=$WORK/lip.script
{ echo getAdapters; for i in $(seq "$walks"); do echo "update $RIG_PWWN_INI"; done; } >"$script"
"$JAVA" -Xcheck:jni -cp "$RIG_BUILD/jvm-classes" com.corvexa.test.HostDriver "$RIG_BUILD/libcxsniahba.so" \
  "$script" "$WORK/lip.results" >"$WORK/lip.out" 2>&1 </dev/null &
pid=$!
i=0
while [ $i -lt 1200 ] && ! grep -q '^update rc=' "$WORK/lip.results" 2>/dev/null; do
  kill -0 $pid 2>/dev/null || break
  sleep 0.1
  i=$((i + 1))
done
before=$(grep -c '^update rc=' "$WORK/lip.results" 2>/dev/null)
if [ "$before" -ge 1 ]; then
  lip && ok "issue_lip after walk $before of $walks (uptime $(cut -d" " -f1 /proc/uptime) s)" || bad "issue_lip"
else
  bad "the first walk did not return"
fi
# The port states while the walks run: the reset must have been seen.
states() { echo "$(cat "/sys/class/fc_host/$INI_HOST/port_state")/$(cat "/sys/class/fc_remote_ports/$INI_RPORT/port_state" 2>/dev/null)"; }
seen=$(states)
while kill -0 $pid 2>/dev/null; do
  s=$(states)
  [ "$s" = "${seen##* }" ] || seen="$seen $s"
  sleep 0.1
done
echo "    host/remote port states during the walks: $seen (walks ended at uptime $(cut -d" " -f1 /proc/uptime) s)"
[ "$seen" != Online/Online ] && ok "the reset took the port down during the walks" ||
  bad "no state but Online/Online seen during the walks"
rc=0
wait $pid || rc=$?
expect "the JVM ended normally" "$rc" 0
expect "every walk returned" "$(grep -c '^update rc=[-0-9]' "$WORK/lip.results")" "$walks"
# The walks' return codes and units, in order: those during the reset may
# fail or find fewer units.
awk '/^update rc=/ {if (n) print "    walk " n ": " rc ", " u " units"; n++; rc = $2; u = 0}
     /^  L S_DT_/ {u++}
     END {if (n) print "    walk " n ": " rc ", " u " units"}' "$WORK/lip.results"
if grep -E "WARNING in native method|FATAL ERROR|hs_err" "$WORK/lip.out"; then bad "JNI or JVM errors"; else ok "no JNI warnings"; fi
dmesg | grep -q "BUG:" && { bad "the kernel reported a BUG"; dmesg | grep -A 20 "BUG:"; } || ok "no kernel BUG"

rig_wait_disks "$want" 90 && ok "remote port online with $want disks again" || bad "no recovery after issue_lip"
host_driver after getAdapters "update $RIG_PWWN_INI" || bad "the walk after the reset"
r=$WORK/after.results
expect "the next walk returns 0" "$(grep -c '^update rc=0' "$r")" 1
expect "the next walk has every unit" "$(grep -c '^  L S_DT_' "$r")" "$want"
rig_done
