#!/usr/bin/env bash
# Benchmark: CPU at rest of the kiosk's process tree against surf and Chromium in kiosk mode, on
# the same portal page, on an Xvfb of its own (bench/idle.mjs says what is measured and how to
# choose). QV_IDLE_SETTLE and QV_IDLE_MEASURE set the rest before and the time measured, in
# seconds (20 and 60 by default; shorter for trying it, e.g. 2 and 10).
set -euo pipefail
source "$(dirname "$0")/lib/build.sh"
build_program
source "$root/scripts/lib/xvfb.sh"
cc -O1 -o "$work/fill_screen" "$root/bench/tools/fill_screen.c" -lX11
start_xvfb "${QV_BENCH_DISPLAY:-125}"
QV_KIOSK="$build/QuorvaneExam" QV_FILL_SCREEN="$work/fill_screen" TMPDIR="$work" node "$root/bench/idle.mjs"
