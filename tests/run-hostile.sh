#!/usr/bin/env bash
# The kiosk against a hostile portal and damaged data files, end to end (tests/e2e/hostile.test.mjs):
# builds it, starts an Xvfb of its own (the first free display from :130 to :139) and runs the
# tests, which start the kiosk, WebKitWebDriver and the portal on 127.0.0.1. Every process
# started here is ended by pid on exit. Takes about a minute.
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

display=130
while [ -e "/tmp/.X${display}-lock" ] || [ -e "/tmp/.X11-unix/X${display}" ]; do
  display=$((display + 1))
  if [ "$display" -gt 139 ]; then echo "no free display from :130 to :139" >&2; exit 1; fi
done
Xvfb ":$display" -screen 0 1280x800x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X${display}" ] && break; sleep 0.1; done
[ -e "/tmp/.X11-unix/X${display}" ] || { echo "Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }

cd "$root/tests/e2e"
npm ci --silent --no-audit --no-fund
DISPLAY=":$display" QV_KIOSK="$build/QuorvaneExam" TMPDIR="$work" \
  node --test --test-concurrency=1 hostile.test.mjs
