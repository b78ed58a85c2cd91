#!/bin/sh
# Builds the fabric as one static binary for the rig's guest.
#   tests/rig/fabric/build-static.sh OUTPUT
set -eu
HERE=$(cd "$(dirname "$0")" && pwd)
OUT=${1:?usage: build-static.sh OUTPUT}
${CC:-gcc} -std=c11 -O2 -Wall -Wextra -static -o "$OUT" "$HERE/rigfabric.c" "$HERE/fab_ct.c" "$HERE/fab_zone.c" \
	"$HERE/fab_fault.c" "$HERE/fab_pcap.c" "$HERE/fab_frame.c"
