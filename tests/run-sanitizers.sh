#!/usr/bin/env bash
# Runs the whole unit suite built with clang under AddressSanitizer and UndefinedBehaviorSanitizer
# (tests/sanitizer-build.sh, shared with the fuzzing runs); any report fails the test that made it.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(bash "$root/tests/sanitizer-build.sh")"

export ASAN_SYMBOLIZER_PATH=/usr/lib/llvm-16/bin/llvm-symbolizer
export ASAN_OPTIONS="detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1:abort_on_error=0:halt_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
ctest --test-dir "$build" -L unit --output-on-failure -j2
