#!/usr/bin/env bash
# Short fuzzing runs for CI: every libFuzzer target for about a minute (fuzz/run.sh).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
exec bash "$root/fuzz/run.sh" "${QV_FUZZ_SECONDS:-60}"
