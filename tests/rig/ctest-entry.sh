#!/usr/bin/env bash
# The rig as a ctest entry (label rig): it boots a guest for minutes, so it
# runs only when asked: CXSNIAHBA_RIG=1 ctest --test-dir build -L rig
# (or scripts/test-rig itself). Otherwise it is skipped.
if [ "${CXSNIAHBA_RIG:-0}" != 1 ]; then
  echo "the rig runs only when asked: CXSNIAHBA_RIG=1 ctest -L rig, or scripts/test-rig"
  exit 77
fi
exec "$(dirname "$0")/../../scripts/test-rig"
