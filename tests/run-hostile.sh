#!/usr/bin/env bash
# The kiosk against a hostile portal and damaged data files, end to end (tests/e2e/hostile.test.mjs):
# builds it, starts an Xvfb of its own and runs the tests, which start the kiosk,
# WebKitWebDriver and the portal on 127.0.0.1. Every process started here is ended by pid on
# exit. Takes about a minute.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
BUILD_DIR="$build" bash "$root/scripts/build.sh"

source "$root/tests/lib/xvfb.sh"
start_xvfb 130

cd "$root/tests/e2e"
npm ci --silent --no-audit --no-fund
QV_KIOSK="$build/QuorvaneExam" TMPDIR="$work" node --test --test-concurrency=1 hostile.test.mjs
