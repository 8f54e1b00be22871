#!/bin/sh
# ctest's runner for the Windows test programs: runs one under Wine. Now and then Wine fails
# to start a program at all while others start beside it (it ends within milliseconds and
# prints nothing). Only such a start is tried again, once: a test program always prints its
# own header first, so a run that printed anything is never repeated.
wine="${QV_WINE:-wine}"
out="$(mktemp)"
"$wine" "$@" >"$out" 2>&1
code=$?
if [ "$code" -ne 0 ] && [ ! -s "$out" ]; then
  echo "wine did not start $1 (code $code); trying once more" >&2
  "$wine" "$@" >"$out" 2>&1
  code=$?
fi
cat "$out"
rm -f "$out"
exit "$code"
