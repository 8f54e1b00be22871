#!/usr/bin/env bash
# Configures and builds the Linux program and its unit tests into build/ (or $BUILD_DIR);
# arguments go to cmake's configure step.
set -euo pipefail
source "$(dirname "$0")/lib/build.sh"
build_program "$@"
