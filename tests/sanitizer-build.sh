#!/usr/bin/env bash
# Builds the clang build shared by tests/run-sanitizers.sh and fuzz/run.sh: the unit tests and
# the libFuzzer targets, everything under AddressSanitizer and UndefinedBehaviorSanitizer
# (any report is fatal), in build-sanitizers/ (or $SANITIZER_BUILD_DIR). Prints the folder.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${SANITIZER_BUILD_DIR:-$root/build-sanitizers}"
cxx="$(command -v clang++-16 || true)"
if [ -z "$cxx" ]; then
  echo "clang++-16 is missing: run scripts/install-deps.sh" >&2
  exit 1
fi
flags="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
CXX="$cxx" cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQV_BUILD_KIOSK=OFF -DQV_BUILD_TESTS=ON -DQV_BUILD_FUZZERS=ON \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
cmake --build "$build" -j2 >&2
echo "$build"
