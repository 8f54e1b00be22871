#!/usr/bin/env bash
# The Windows installer: cross-builds QuorvaneExam.exe and the installer's custom actions
# (QuorvaneExamSetup.dll) where they are missing or stale, then makes
# QuorvaneExam-<version>-x64.msi in the build folder with wixl (Debian's msitools) from
# packaging/windows/QuorvaneExam.wxs, and prints the MSI's path as its last line.
# Build folder: build-windows/ (or $WINDOWS_BUILD_DIR). The version is the project's;
# QV_PACKAGE_VERSION gives the MSI another one (the tests make a newer package that way).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${WINDOWS_BUILD_DIR:-$root/build-windows}"

for tool in x86_64-w64-mingw32-g++-posix wixl cmake ninja; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "$tool is missing: run scripts/install-deps.sh" >&2
    exit 1
  fi
done

if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja --toolchain "$root/cmake/toolchain-mingw64.cmake" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" -j2 --target QuorvaneExam QuorvaneExamSetup >&2

version="${QV_PACKAGE_VERSION:-$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")}"
if ! [[ "$version" =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]]; then
  echo "not a version for the installer: '$version'" >&2
  exit 1
fi
msi="$build/QuorvaneExam-$version-x64.msi"
# wixl looks for the files that the source names in the folder it runs in.
(cd "$build" && wixl -a x64 -D Version="$version" -o "$msi" "$root/packaging/windows/QuorvaneExam.wxs") >&2
echo "$msi"
