#!/usr/bin/env bash
# Soak benchmark: the kiosk against a portal that moves between test pages every 200 ms and
# changes its held answers, on an Xvfb of its own, with the PSS of its process tree sampled
# every 10 s (bench/soak.mjs says what is measured).
#   bash bench/soak.sh [minutes]   ten by default; a shorter run for trying it, e.g. 1
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
BUILD_DIR="$build" bash "$root/scripts/build.sh"
source "$root/tests/lib/xvfb.sh"
start_xvfb "${QV_SOAK_DISPLAY:-119}"
QV_KIOSK="$build/QuorvaneExam" TMPDIR="$work" node "$root/bench/soak.mjs" "${1:-10}"
