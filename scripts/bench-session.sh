#!/usr/bin/env bash
# Benchmark: memory of the kiosk as the only program of a headless cage (the exam session,
# through its session script) against the kiosk under Xvfb, both run by the same unprivileged
# user on the same portal page, in one run. QV_BENCH_RUNS sets the number of runs of each
# (default 5); QV_KIOSK another kiosk binary to measure.
set -euo pipefail
source "$(dirname "$0")/lib/build.sh"
build_program
source "$root/scripts/lib/xvfb.sh"
chmod 755 "$work"
cp "${QV_KIOSK:-$build/QuorvaneExam}" "$work/QuorvaneExam"
start_xvfb "${QV_BENCH_DISPLAY:-120}"
QV_KIOSK="$work/QuorvaneExam" QV_SESSION_SCRIPT="$root/packaging/linux/quorvane-exam-session" \
  TMPDIR="$work" node "$root/bench/session_memory.mjs"
