#!/bin/sh
# Proves libcxsfc.so on a real FC stack: runs cxsfc_guest_check and compares
# every mapped unit's identity, serial number and capacity with what sg_inq,
# sg_vpd and sg_readcap say of the same device, and the local and remote
# port WWNs with sysfs. Run as root inside the guest:
#
#   guest_check.sh DIR [OUTFILE]
#
# DIR is a build tree (build/tests/cxsfc/cxsfc_guest_check and
# build/src/cxsfc/libcxsfc.so, as the host built them) or a folder holding
# both files; when the guest lacks libstdc++.so.6, libgcc_s.so.1 and
# libm.so.6, put them in DIR or on LD_LIBRARY_PATH. The check's own lines go
# to OUTFILE (default /tmp/guest_check.out) and are printed too.
# Prints one "PASS ..." or "FAIL ..." line per comparison and exits 0 when
# all passed.
set -u
DIR=${1:?usage: guest_check.sh DIR [OUTFILE]}
OUT=${2:-/tmp/guest_check.out}
if [ -x "$DIR/tests/cxsfc/cxsfc_guest_check" ]; then
	PROG=$DIR/tests/cxsfc/cxsfc_guest_check LIB=$DIR/src/cxsfc/libcxsfc.so
else
	PROG=$DIR/cxsfc_guest_check LIB=$DIR/libcxsfc.so
fi
export LD_LIBRARY_PATH=$DIR${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}
"$PROG" "$LIB" >"$OUT" 2>&1
RC=$?
cat "$OUT"
FAIL=0
[ $RC -eq 0 ] || { echo "FAIL cxsfc_guest_check exit $RC"; FAIL=1; }

# value KEY LINE: the value of KEY= in a record line (up to the next key).
value() { echo "$2" | sed -n "s/.* $1=\([^=]*\)\( [a-z_]*=.*\)\{0,1\}$/\1/p"; }
same() { # what ours theirs
	if [ "$2" = "$3" ]; then echo "PASS $1: $2"; else echo "FAIL $1: ours [$2] sg3_utils [$3]"; FAIL=1; fi
}

grep '^map ' "$OUT" | while read -r line; do
	id=$(echo "$line" | cut -d' ' -f2)
	dev=$(value os "$line")
	inq=$(grep "^inquiry $id " "$OUT")
	same "$dev vendor" "$(value vendor "$inq")" "$(sg_inq "$dev" | sed -n 's/^ *Vendor identification: *//p' | sed 's/ *$//')"
	same "$dev product" "$(value product "$inq")" "$(sg_inq "$dev" | sed -n 's/^ *Product identification: *//p' | sed 's/ *$//')"
	same "$dev revision" "$(value revision "$inq")" "$(sg_inq "$dev" | sed -n 's/^ *Product revision level: *//p' | sed 's/ *$//')"
	ser=$(grep "^serial $id " "$OUT")
	same "$dev serial" "$(value serial "$ser")" "$(sg_vpd -p 0x80 "$dev" | sed -n 's/^ *Unit serial number: *//p')"
	cap=$(grep "^capacity $id " "$OUT")
	if [ -n "$cap" ]; then
		same "$dev last block" "$(value last "$cap")" "$(sg_readcap "$dev" | sed -n 's/.*Last LBA=\([0-9]*\).*/\1/p')"
		same "$dev block size" "$(value blocksize "$cap")" "$(sg_readcap "$dev" | sed -n 's/.*Logical block length=\([0-9]*\).*/\1/p')"
	fi
	[ $FAIL -eq 0 ] || echo failed >/tmp/guest_check.failed
done
[ -f /tmp/guest_check.failed ] && { FAIL=1; rm -f /tmp/guest_check.failed; }

# Every fc_host is a port of some adapter, with its WWN; every remote port of
# a host is one discovered port.
for h in /sys/class/fc_host/host*; do
	w=$(sed 's/^0x//' "$h/port_name" | awk '{printf "%016s", toupper($0)}' | tr ' ' 0)
	if grep -q "^port .* wwn=$w " "$OUT"; then echo "PASS port $w of ${h##*/}"; else echo "FAIL port $w of ${h##*/} not listed"; FAIL=1; fi
done
for r in /sys/class/fc_remote_ports/rport-*; do
	[ -e "$r" ] || continue
	w=$(sed 's/^0x//' "$r/port_name" | awk '{printf "%016s", toupper($0)}' | tr ' ' 0)
	if grep -q "^rport .* wwn=$w " "$OUT"; then echo "PASS remote port $w of ${r##*/}"; else echo "FAIL remote port $w of ${r##*/} not listed"; FAIL=1; fi
done
n=$(ls -d /sys/class/scsi_device/* 2>/dev/null | wc -l)
m=$(grep -c '^map ' "$OUT")
same "mapped units" "$m" "$n"
exit $FAIL
