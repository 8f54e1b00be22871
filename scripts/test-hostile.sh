#!/usr/bin/env bash
# The kiosk against a hostile portal and damaged data files, end to end (tests/e2e/hostile.test.mjs),
# through scripts/test-e2e.sh: built, on an Xvfb of its own, with the kiosk, WebKitWebDriver and
# the portal on 127.0.0.1, every process ended by pid on exit. Takes about three minutes.
set -euo pipefail
exec bash "$(dirname "$0")/test-e2e.sh" hostile.test.mjs
