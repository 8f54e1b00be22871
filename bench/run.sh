#!/usr/bin/env bash
# Benchmark: start-up time and memory of the kiosk against surf, on an Xvfb of its own.
# QV_BENCH_RUNS sets the number of runs of each program (default 5).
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
cc -O1 -o "$work/fill_screen" "$root/bench/tools/fill_screen.c" -lX11
display="${QV_BENCH_DISPLAY:-118}"
while [ -e "/tmp/.X${display}-lock" ] || [ -e "/tmp/.X11-unix/X${display}" ]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 1280x800x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X${display}" ] && break; sleep 0.1; done
DISPLAY=":$display" QV_KIOSK="$build/QuorvaneExam" QV_FILL_SCREEN="$work/fill_screen" TMPDIR="$work" node "$root/bench/startup.mjs"
