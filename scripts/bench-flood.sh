#!/usr/bin/env bash
# Benchmark: the invigilator's Exit app by hand under a portal page that floods the host with
# small messages, against a plain page, in one run, on an Xvfb of its own
# (bench/invigilator_flood.mjs says what is measured). QV_BENCH_RUNS sets the runs of each
# (default 5).
set -euo pipefail
source "$(dirname "$0")/lib/build.sh"
build_program
source "$root/scripts/lib/xvfb.sh"
start_xvfb "${QV_BENCH_DISPLAY:-121}"
QV_KIOSK="$build/QuorvaneExam" TMPDIR="$work" node "$root/bench/invigilator_flood.mjs"
