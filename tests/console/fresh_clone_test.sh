#!/usr/bin/env bash
# scripts/console on a fresh clone: it builds what it needs by itself, then
# runs. The clone is the repository's files (tracked and new, not ignored)
# copied into a folder of the build tree, removed again at the end.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${CXSNIAHBA_BUILD:-$top/build}
if ! git -C "$top" rev-parse --git-dir > /dev/null 2>&1; then
  echo "not a git checkout: nothing to clone"
  exit 77
fi
clone=$(mktemp -d "$build/test-tmp/fresh-clone-XXXXXX")
trap 'rm -rf "$clone"' EXIT
(cd "$top" && git ls-files -z --cached --others --exclude-standard | xargs -0 cp --parents -t "$clone" 2>/dev/null || true)
unset CXSNIAHBA_BUILD
export CXSNIAHBA_JOBS=${CXSNIAHBA_JOBS:-2}
fail=0

if ! "$clone/scripts/console" --version > "$clone/version.txt" 2> "$clone/version.err"; then
  echo "FAILED: scripts/console did not build and run on a fresh clone:"; cat "$clone/version.err"; fail=1
elif ! grep -q "JSON schema 1" "$clone/version.txt"; then
  echo "FAILED: --version printed:"; cat "$clone/version.txt"; fail=1
fi
# Nothing of the build reaches standard output.
[ "$(wc -l < "$clone/version.txt")" = 1 ] || { echo "FAILED: more than the version on standard output"; fail=1; }
# The README's --library build/libcxsniahba.so is there as well.
[ -f "$clone/build/libcxsniahba.so" ] || { echo "FAILED: no build/libcxsniahba.so"; fail=1; }
# The first inventory needs no setting up: with no list of its own the test
# copy gets the bundled example, and one line says so.
(cd / && "$clone/scripts/console") > "$clone/first.txt" 2> "$clone/first.err" < /dev/null
diff -u "$top/tests/console/expected/dual-fabric.txt" "$clone/first.txt" || { echo "FAILED: the first inventory differs"; fail=1; }
[ "$(grep -c . "$clone/first.err")" = 1 ] && grep -q "discovering the bundled example SAN examples/dual-fabric" "$clone/first.err" \
  || { echo "FAILED: the first run did not say it in one line:"; cat "$clone/first.err"; fail=1; }
# The list it wrote names its libraries by absolute path: doctor finds no problem.
"$clone/scripts/console" doctor > "$clone/doctor.txt" 2>&1 < /dev/null || { echo "FAILED: doctor after the first run:"; cat "$clone/doctor.txt"; fail=1; }
"$clone/scripts/setup-example" "$clone/examples/tape-library" "$clone/build/demo/tape-library"
"$clone/scripts/console" > "$clone/tape.txt"
diff -u "$top/tests/console/expected/tape-library.txt" "$clone/tape.txt" || { echo "FAILED: the inventory differs"; fail=1; }
[ "$fail" = 0 ] && echo "fresh clone: passed"
exit "$fail"
