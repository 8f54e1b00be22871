#!/usr/bin/env bash
# Benchmark: start-up time and memory of the kiosk against surf and Chromium in kiosk mode, on
# an Xvfb of its own (bench/startup.mjs says what is measured and how to choose).
# QV_BENCH_RUNS sets the number of runs of each program (default 5).
set -euo pipefail
source "$(dirname "$0")/lib/build.sh"
build_program
source "$root/scripts/lib/xvfb.sh"
cc -O1 -o "$work/fill_screen" "$root/bench/tools/fill_screen.c" -lX11
start_xvfb "${QV_BENCH_DISPLAY:-118}"
QV_KIOSK="$build/QuorvaneExam" QV_FILL_SCREEN="$work/fill_screen" TMPDIR="$work" node "$root/bench/startup.mjs"
