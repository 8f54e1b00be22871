#!/usr/bin/env bash
# Installs every Debian package the build, the kiosk and the tests need (Debian 12, as root).
# Packages already present are left alone, so a second run is quick.
set -euo pipefail

packages=(
  # build
  build-essential cmake ninja-build pkg-config git
  nlohmann-json3-dev libssl-dev libicu-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  # the Linux kiosk; GStreamer's "bad" plugins and libav, which the engine only recommends,
  # bring what MediaRecorder records with, the decoder that plays its recording back, and the
  # pitch element that makes the reading speed heard
  libgtk-3-dev libwebkit2gtk-4.1-dev libx11-dev libwayland-dev gstreamer1.0-plugins-bad
  gstreamer1.0-libav
  # the kiosk's volume on its own streams of the sound server
  libpulse-dev
  # the Debian package and its exam session: the compositor (cage will not start without
  # Xwayland), systemd's offline tools, PAM's logind module, and for the tests screenshots of
  # a Wayland output (grim), keyboard options (setxkbmap), man pages and desktop files
  dpkg-dev cage xwayland systemd libpam-systemd grim x11-xkb-utils man-db desktop-file-utils
  # sound: the exam session's own sound server, and for the tests a private one whose output
  # they record (parec) and a tone to play (sox)
  pulseaudio pulseaudio-utils sox
  # screen readers: the exam session's bus for the accessibility bus (dbus-daemon,
  # at-spi2-core), Orca, and for the tests the accessibility bus from Python
  dbus-daemon at-spi2-core orca python3-gi gir1.2-atspi-2.0
  # the spell checker an invigilator may grant: Hunspell's English dictionaries, read by the
  # engine through Enchant
  hunspell-en-gb hunspell-en-us
  # running and testing it without a screen
  xvfb xauth xdotool x11-utils imagemagick webkit2gtk-driver surf
  # page tests in a real browser
  chromium
  # sanitizers and fuzzing: clang 19 (the first of Debian 12's clangs that compiles libstdc++
  # 12's ranges and <expected>), its sanitizer and libFuzzer runtimes, llvm-symbolizer for
  # readable reports
  clang-19 libclang-rt-19-dev llvm-19
  # the Windows build, tested under Wine, and its installer: wixl builds the MSI, msiinfo and
  # msidump (msitools) read it back
  mingw-w64 g++-mingw-w64-x86-64-posix wine wine64 wixl msitools
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
command -v node >/dev/null 2>&1 || missing+=(nodejs)
command -v npm >/dev/null 2>&1 || missing+=(npm)

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  # Another install running at the same time (a second work tree, a package manager at boot)
  # holds dpkg's lock: wait for it instead of failing.
  apt-get -o DPkg::Lock::Timeout=900 update -qq
  apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The WebView2 SDK for the Windows build: one pinned NuGet package, restored outside the
# source tree by the .NET SDK's NuGet client (not a Debian package). Without it only the
# Windows build stops, at its configure step, with the reason.
if ! bash "$(dirname "$0")/restore-webview2-sdk.sh" >/dev/null; then
  echo "The Windows build will not configure until the WebView2 SDK can be restored." >&2
fi
