#!/bin/sh
# exports_test.sh NM LIBRARY...: each copy of libcxsfc.so exports
# HBA_RegisterLibrary and nothing else. It is loaded into processes that hold
# the common layer's own HBA_ functions: none of its internals may bind to
# them or be bound to.
nm=$1
shift
status=0
for lib in "$@"; do
	got=$("$nm" -D --defined-only "$lib" | awk 'NF >= 3 {sub(/@.*/, "", $3); print $3}' | sort -u | tr '\n' ' ')
	if [ "$got" = "HBA_RegisterLibrary " ]; then
		echo "ok: $lib"
	else
		echo "FAIL: $lib exports: $got"
		status=1
	fi
done
exit $status
