#!/usr/bin/env bash
# Builds and runs the kiosk.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh"
exec "$root/build/src/QuorvaneExam" "$@"
