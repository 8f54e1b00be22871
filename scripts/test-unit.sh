#!/usr/bin/env bash
# Builds the program and runs the unit tests through ctest, then the portal's request check
# (portal-check/, node's test runner) against the same shared vectors.
set -euo pipefail
source "$(dirname "$0")/lib/build.sh"
build_program
ctest --test-dir "$build" -L unit --output-on-failure -j"$(nproc)"
node --test "$root/portal-check/test/"
