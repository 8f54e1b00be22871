#!/usr/bin/env bash
# Runs every test: unit tests, page tests in Chromium, kiosk end-to-end tests under Xvfb,
# the Windows build under Wine, the sanitizer build and short fuzzing runs.
# Works on a fresh Debian 12 machine as root: it installs what it needs first.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
bash scripts/install-deps.sh

status=0
run() {
  local name="$1"; shift
  echo "=== $name"
  if "$@"; then echo "=== $name: ok"; else echo "=== $name: FAILED"; status=1; fi
}

run "unit tests" bash tests/run-unit.sh
for suite in tests/run-*.sh; do
  [ "$suite" = tests/run-unit.sh ] && continue
  run "$(basename "$suite" .sh)" bash "$suite"
done
exit $status
