#!/usr/bin/env bash
# Soak benchmark: the kiosk against a portal that moves between test pages every 200 ms and
# changes its held answers, on an Xvfb of its own, with the PSS of its process tree sampled
# every 10 s (bench/soak.mjs says what is measured).
#   bash scripts/bench-soak.sh [minutes]   ten by default; a shorter run for trying it, e.g. 1
set -euo pipefail
source "$(dirname "$0")/lib/build.sh"
build_program
source "$root/scripts/lib/xvfb.sh"
start_xvfb "${QV_SOAK_DISPLAY:-119}"
QV_KIOSK="$build/QuorvaneExam" TMPDIR="$work" node "$root/bench/soak.mjs" "${1:-10}"
