#!/usr/bin/env bash
# Installs what is missing, builds, and runs the kiosk against the bundled demo portal
# (demo/portal.mjs on 127.0.0.1) with temporary data folders, so nothing on this computer is
# touched. Arguments:
#   --configured   set the kiosk up for the demo portal first (PIN 1234) instead of starting
#                  on the setup page
# With no DISPLAY it runs under an Xvfb of its own, sets the kiosk up for the demo portal,
# saves a screenshot after a few seconds, prints its path and stops everything it started.
set -euo pipefail
source "$(dirname "$0")/lib/build.sh"
pin=1234
configured=no
[ "${1:-}" = "--configured" ] && configured=yes

bash "$root/scripts/install-deps.sh"
build_program

# $work and the Xvfb are removed on exit, after what is started here (ended by pid, last first).
source "$root/scripts/lib/xvfb.sh"
pids=()
cleanup_first() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
}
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
  start_xvfb "${QV_RUN_DISPLAY:-110}"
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
