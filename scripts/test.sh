#!/usr/bin/env bash
# Runs every test suite, each a scripts/test-<name>.sh, once: the unit tests first, then page
# tests in Chromium, kiosk end-to-end tests under Xvfb, the Windows build and its installer under
# Wine, the sanitizer build, short fuzzing runs and the exam session. Reports each by name.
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

run unit bash scripts/test-unit.sh
for suite in scripts/test-*.sh; do
  [ "$suite" = scripts/test-unit.sh ] && continue
  name="$(basename "$suite" .sh)"
  run "${name#test-}" bash "$suite"
done
exit $status
