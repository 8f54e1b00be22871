#!/usr/bin/env bash
# Runs the whole unit suite built with clang under AddressSanitizer and UndefinedBehaviorSanitizer
# (the build in build-sanitizers/, or $SANITIZER_BUILD_DIR, shared with scripts/fuzz.sh); any
# report fails the test that made it.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/scripts/lib/sanitizers.sh"
build="${SANITIZER_BUILD_DIR:-$root/build-sanitizers}"
sanitizer_build "$build"

export ASAN_OPTIONS="detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1:abort_on_error=0:halt_on_error=1"
ctest --test-dir "$build" -L unit --output-on-failure -j2
