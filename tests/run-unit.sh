#!/usr/bin/env bash
# Builds the program and runs the unit tests through ctest.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$root/build}" bash "$root/scripts/build.sh"
ctest --test-dir "${BUILD_DIR:-$root/build}" -L unit --output-on-failure -j"$(nproc)"
