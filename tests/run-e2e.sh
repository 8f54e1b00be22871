#!/usr/bin/env bash
# End-to-end tests of the Linux kiosk: builds it, starts an Xvfb of its own, and runs the
# tests in tests/e2e (node's test runner), which start the kiosk, WebKitWebDriver and the test
# portal on 127.0.0.1 for each test. Every process started here is ended by pid on exit.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
BUILD_DIR="$build" bash "$root/scripts/build.sh"

work="$(mktemp -d)"
xvfb_pid=""
cleanup() {
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT INT TERM

cc -O1 -o "$work/close_window" "$root/tests/e2e/tools/close_window.c" -lX11

# A display of our own: the first free one from QV_E2E_DISPLAY (default 117) upwards.
display="${QV_E2E_DISPLAY:-117}"
while [ -e "/tmp/.X${display}-lock" ] || [ -e "/tmp/.X11-unix/X${display}" ]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 1280x800x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X${display}" ] && break; sleep 0.1; done
[ -e "/tmp/.X11-unix/X${display}" ] || { echo "Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }

cd "$root/tests/e2e"
npm ci --silent --no-audit --no-fund
DISPLAY=":$display" QV_KIOSK="$build/QuorvaneExam" QV_CLOSE_WINDOW="$work/close_window" \
  TMPDIR="$work" node --test --test-concurrency=1 kiosk.test.mjs
