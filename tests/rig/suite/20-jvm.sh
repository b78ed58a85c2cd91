# The JVM of the build runs here under -Xcheck:jni, and so do the project's
# console and its checks on the bundled examples (the test copy of the
# library over the simulated vendor library).
. "$RIG_TOP/tests/rig/suite/lib.sh"
t0=$(uptime_ms)
run_ok "java -Xcheck:jni -version" "$JAVA" -Xcheck:jni -version
t1=$(uptime_ms)
echo "java -version took $((t1 - t0)) ms"
run_ok "the console's checks on the bundled examples (tests/console/console_test.sh)" \
  env CXSNIAHBA_BUILD="$RIG_BUILD" PATH="$RIG_JDK/bin:$PATH" bash "$RIG_TOP/tests/console/console_test.sh"
t2=$(uptime_ms)
echo "console_test.sh took $((t2 - t1)) ms"
rig_done
