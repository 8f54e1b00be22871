# Sourced by the entry scripts that use the Linux build: sets $root (this checkout) and $build
# (the build folder: $BUILD_DIR, or build/ in the checkout) and defines build_program.
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${BUILD_DIR:-$root/build}"

# Configures and builds the program and its unit tests in $build; arguments go to cmake's
# configure step.
build_program() {
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  cmake --build "$build" -j"$(nproc)"
}
