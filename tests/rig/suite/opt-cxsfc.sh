# libcxsfc.so's own check on this FC stack (tests/cxsfc/guest_check.sh):
# the library alone, through its HBA API entry points, against sg3_utils.
# Runs only when named (CXSNIAHBA_RIG_TESTS=cxsfc): that check compares the
# READ CAPACITY(10) answer with sg_readcap's READ CAPACITY(16) one, so the
# rig's disk past 2 TiB fails it.
. "$RIG_TOP/tests/rig/suite/lib.sh"
needs_cxsfc
[ -x "$RIG_BUILD/tests/cxsfc/cxsfc_guest_check" ] || skip "this build has no cxsfc_guest_check"
run_ok "tests/cxsfc/guest_check.sh" sh "$RIG_TOP/tests/cxsfc/guest_check.sh" "$RIG_BUILD" "$WORK/check.out"
rig_done
