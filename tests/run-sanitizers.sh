#!/usr/bin/env bash
# Builds the whole unit suite with clang under AddressSanitizer and UndefinedBehaviorSanitizer
# (any report stops the test that made it) and runs it through ctest.
# Build folder: build-sanitizers/ (or $SANITIZER_BUILD_DIR).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${SANITIZER_BUILD_DIR:-$root/build-sanitizers}"
cxx="$(command -v clang++-16 || true)"
cc="$(command -v clang-16 || true)"
if [ -z "$cxx" ] || [ -z "$cc" ]; then
  echo "clang-16 is missing: run scripts/install-deps.sh" >&2
  exit 1
fi

flags="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
CC="$cc" CXX="$cxx" cmake -S "$root" -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQV_BUILD_KIOSK=OFF -DQV_BUILD_TESTS=ON \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
cmake --build "$build" -j2

export ASAN_SYMBOLIZER_PATH=/usr/lib/llvm-16/bin/llvm-symbolizer
export ASAN_OPTIONS="detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1:abort_on_error=0:halt_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
ctest --test-dir "$build" -L unit --output-on-failure -j2
