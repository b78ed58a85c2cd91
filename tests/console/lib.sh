# Checks shared by the console's test scripts. The caller sets top, build,
# work (its scratch folder) and zero counters passed and fail.

expect_in() {  # label, text, file
  if grep -qF -- "$2" "$3"; then
    passed=$((passed + 1))
  else
    echo "FAILED: $1: '$2' not in output:"; cat "$3"
    fail=$((fail + 1))
  fi
}

expect_not_in() {  # label, text, file
  if grep -qF -- "$2" "$3"; then
    echo "FAILED: $1: '$2' is in the output:"; cat "$3"
    fail=$((fail + 1))
  else
    passed=$((passed + 1))
  fi
}

# Failures: one line on standard error and the documented exit code.
failure() {  # label, exit code, text on standard error, console options...
  local label=$1 want=$2 text=$3 rc=0
  shift 3
  "$top/scripts/console" "$@" > "$work/fail.out" 2> "$work/fail.err" < /dev/null || rc=$?
  if [ "$rc" != "$want" ]; then
    echo "FAILED: $label: exit $rc, not $want"; cat "$work/fail.err"; fail=$((fail + 1))
  elif [ -s "$work/fail.out" ]; then
    echo "FAILED: $label: wrote to standard output"; cat "$work/fail.out"; fail=$((fail + 1))
  elif [ "$(grep -c . "$work/fail.err")" != 1 ]; then
    echo "FAILED: $label: not one line on standard error"; cat "$work/fail.err"; fail=$((fail + 1))
  else
    expect_in "$label" "$text" "$work/fail.err"
  fi
}
