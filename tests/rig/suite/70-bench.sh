# The benchmark's rig mode: the walk of the initiator's port by the
# deliverable in java -Xcheck:jni, against the same SCSI commands sent bare
# through SG_IO (the floor), in this one boot; printed as a ratio. Under TCG
# only the ratio means something, and no figure fails the test: it fails
# only when a walk or the floor fails.
. "$RIG_TOP/tests/rig/suite/lib.sh"
rig_initiator || { bad "no initiator"; rig_done; }
rounds=${RIG_BENCH_ROUNDS:-15}
nodes=$(rig_units | sort -t: -k4,4n | awk '{print $2}')
if "$RIG_BUILD/tests/rig/rig_sgfloor" "$rounds" $nodes >"$WORK/floor" 2>&1; then
  ok "the floor: $(cat "$WORK/floor")"
else
  bad "the floor failed: $(cat "$WORK/floor")"
fi
[ -n "$CXSFC" ] || skip_rest "this build has no libcxsfc.so: the walk was not run"
needs_cxsfc
"$JAVA" -Xcheck:jni -cp "$RIG_BUILD/rig-classes" com.corvexa.rigbench.RigBench "$RIG_BUILD/libcxsniahba.so" \
  "$RIG_PWWN_INI" 3 "$rounds" >"$WORK/walk" 2>&1
rc=$?
if [ $rc = 0 ] && ! grep -q "WARNING in native method\|FATAL ERROR in native method" "$WORK/walk"; then
  ok "the walk: $(grep '^walk ns' "$WORK/walk")"
else
  bad "the walk failed (exit $rc)"
  tail -n 20 "$WORK/walk"
fi
floor=$(sed -n 's/^floor ns per round: \([0-9]*\).*/\1/p' "$WORK/floor")
walk=$(sed -n 's/^walk ns per round: \([0-9]*\).*/\1/p' "$WORK/walk")
if [ -n "$floor" ] && [ -n "$walk" ] && [ "$floor" -gt 0 ]; then
  awk -v w="$walk" -v f="$floor" 'BEGIN {printf "rig bench: walk %.2f ms, floor %.2f ms per round, ratio %.2f\n", w / 1e6, f / 1e6, w / f}'
fi
rig_done
