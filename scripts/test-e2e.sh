#!/usr/bin/env bash
# End-to-end tests of the Linux kiosk: builds it, starts an Xvfb of its own, and runs the
# tests in tests/e2e (node's test runner), which start the kiosk, WebKitWebDriver and the test
# portal on 127.0.0.1 for each test (and a server on 127.0.0.1:80 for the escape attempts).
# Every process started here is ended by pid on exit.
#   bash scripts/test-e2e.sh [test file ...]   (default: kiosk, escapes, keyboard, refusals,
#   recovery, access, spelling, media, screen_reader, portal_key and sign_in)
set -euo pipefail
source "$(dirname "$0")/lib/build.sh"
tests=("$@")
if ((${#tests[@]} == 0)); then tests=(kiosk.test.mjs escapes.test.mjs keyboard.test.mjs refusals.test.mjs recovery.test.mjs access.test.mjs spelling.test.mjs media.test.mjs screen_reader.test.mjs portal_key.test.mjs sign_in.test.mjs); fi
build_program

source "$root/scripts/lib/xvfb.sh"
cc -O1 -o "$work/close_window" "$root/tests/e2e/tools/close_window.c" -lX11
start_xvfb "${QV_E2E_DISPLAY:-117}"

cd "$root/tests/e2e"
npm ci --silent --no-audit --no-fund
# Screenshots that a test takes for a person to look at are kept in the build folder.
QV_KIOSK="$build/QuorvaneExam" QV_CLOSE_WINDOW="$work/close_window" QV_SCREENSHOTS="$build/e2e-screenshots" \
  TMPDIR="$work" node --test --test-concurrency=1 "${tests[@]}"
