#!/usr/bin/env bash
# scripts/package builds the Debian package; unpacked into a scratch root it
# holds what it should (and no /etc/hba.conf), depends on the Java libraries
# the console runs with, and the installed console runs from there.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${CXSNIAHBA_BUILD:-$top/build}
work=$build/test-tmp/package
rm -rf "$work"
mkdir -p "$work"
fail=0
passed=0
. "$top/tests/console/lib.sh"

deb=$(CXSNIAHBA_BUILD=$build CXSNIAHBA_PACKAGE_BUILT=1 "$top/scripts/package")
case $deb in "$build"/cxsniahba_*.deb) passed=$((passed + 1)) ;; *) echo "FAILED: package printed '$deb'"; fail=$((fail + 1)) ;; esac
dpkg-deb -c "$deb" | awk '{print $6}' > "$work/contents.txt"
for path in ./usr/bin/cxsniahba-console ./usr/lib/cxsniahba/libcxsniahba.so ./usr/lib/cxsniahba/cxsniahba-doctor \
            ./usr/lib/cxsniahba/console.jar ./usr/share/man/man1/cxsniahba-console.1.gz \
            ./usr/share/doc/cxsniahba/console.md ./usr/share/doc/cxsniahba/hba.conf.example \
            ./usr/share/bash-completion/completions/cxsniahba-console; do
  expect_in "package holds $path" "$path" "$work/contents.txt"
done
expect_not_in "no vendor list shipped" "./etc/" "$work/contents.txt"
dpkg-deb -f "$deb" Depends > "$work/depends.txt"
expect_in "depends on gson" "libgoogle-gson-java" "$work/depends.txt"
expect_in "depends on picocli" "libpicocli-java" "$work/depends.txt"

root=$work/root
dpkg-deb -x "$deb" "$root"
"$root/usr/bin/cxsniahba-console" --version > "$work/version.txt"
expect_in "installed --version" "JSON schema 1" "$work/version.txt"
# doctor of the installed deliverable checks the system list, whatever state
# this machine's /etc/hba.conf is in: a report (0 or 6), never a helper failure.
rc=0
"$root/usr/bin/cxsniahba-console" doctor > "$work/doctor.txt" 2> "$work/doctor.err" < /dev/null || rc=$?
case $rc in 0|6) passed=$((passed + 1)) ;; *) echo "FAILED: installed doctor: exit $rc"; cat "$work/doctor.err"; fail=$((fail + 1)) ;; esac
expect_in "installed doctor reads the system list" "vendor library list /etc/hba.conf (the system list)" "$work/doctor.txt"
echo "package: $passed passed, $fail failed"
[ "$fail" = 0 ]
