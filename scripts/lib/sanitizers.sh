# Sourced by the scripts that run the clang build under AddressSanitizer and
# UndefinedBehaviorSanitizer (test-sanitizers.sh, fuzz.sh): sanitizer_build, and the settings
# both runs share.
export ASAN_SYMBOLIZER_PATH=/usr/lib/llvm-19/bin/llvm-symbolizer
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

# Builds the unit tests and the libFuzzer targets with clang, everything under both
# sanitizers (any report is fatal), in the folder $1.
sanitizer_build() {
  local folder="$1" cxx flags
  cxx="$(command -v clang++-19 || true)"
  if [ -z "$cxx" ]; then
    echo "clang++-19 is missing: run scripts/install-deps.sh" >&2
    return 1
  fi
  flags="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
  # A folder configured with another compiler (an earlier clang) is configured afresh: cmake
  # keeps the compiler of a folder's first run.
  if [ -f "$folder/CMakeCache.txt" ] && ! grep -q "^CMAKE_CXX_COMPILER:[A-Z]*=$cxx\$" "$folder/CMakeCache.txt"; then
    rm -rf "$folder/CMakeCache.txt" "$folder/CMakeFiles"
  fi
  CXX="$cxx" cmake -S "$root" -B "$folder" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQV_BUILD_KIOSK=OFF -DQV_BUILD_TESTS=ON -DQV_BUILD_FUZZERS=ON \
    -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
  cmake --build "$folder" -j2
}
