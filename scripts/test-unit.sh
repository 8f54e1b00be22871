#!/usr/bin/env bash
# Builds the program and runs the unit tests through ctest.
set -euo pipefail
source "$(dirname "$0")/lib/build.sh"
build_program
ctest --test-dir "$build" -L unit --output-on-failure -j"$(nproc)"
