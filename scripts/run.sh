#!/usr/bin/env bash
# Installs what is missing, builds, and runs the kiosk against the bundled demo portal
# (demo/portal.mjs on 127.0.0.1) with temporary data folders, so nothing on this computer is
# touched. Arguments:
#   --configured   set the kiosk up for the demo portal first (PIN 1234) instead of starting
#                  on the setup page
# With no DISPLAY it runs under an Xvfb of its own, sets the kiosk up for the demo portal,
# saves a screenshot after a few seconds, prints its path and stops everything it started.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
pin=1234
configured=no
[ "${1:-}" = "--configured" ] && configured=yes

bash "$root/scripts/install-deps.sh"
BUILD_DIR="$build" bash "$root/scripts/build.sh"

work="$(mktemp -d)"
pids=()
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT INT TERM
export ProgramData="$work/ProgramData" HOME="$work/home"
unset XDG_DATA_HOME
mkdir -p "$ProgramData" "$HOME"

node "$root/demo/portal.mjs" --port 0 >"$work/portal.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do grep -q "listening on" "$work/portal.log" && break; sleep 0.1; done
portal="$(sed -n 's/^portal listening on //p' "$work/portal.log")"
[ -n "$portal" ] || { echo "the demo portal did not start"; cat "$work/portal.log"; exit 1; }

headless=no
if [ -z "${DISPLAY:-}" ]; then
  headless=yes
  configured=yes
  display="${QV_RUN_DISPLAY:-110}"
  while [ -e "/tmp/.X${display}-lock" ] || [ -e "/tmp/.X11-unix/X${display}" ]; do display=$((display + 1)); done
  Xvfb ":$display" -screen 0 1280x800x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X${display}" ] && break; sleep 0.1; done
  export DISPLAY=":$display"
fi

echo "Demo portal: $portal   (offline switch: $portal/__demo/offline, back: $portal/__demo/online)"
if [ "$configured" = yes ]; then
  "$build/QuorvaneExam" --configure --school "$portal" --pin "$pin"
  echo "Invigilator PIN: $pin"
else
  echo "On the setup page, type the school address $portal and the PIN $pin twice."
fi

if [ "$headless" = no ]; then
  "$build/QuorvaneExam"
  exit $?
fi

"$build/QuorvaneExam" &
pids+=($!)
sleep "${QV_SCREENSHOT_DELAY:-8}"
shot="${QV_SCREENSHOT:-$root/build/kiosk-screenshot.png}"
import -display "$DISPLAY" -window root "$shot"
echo "Screenshot: $shot"
