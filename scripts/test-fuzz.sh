#!/usr/bin/env bash
# Short fuzzing runs for CI: every libFuzzer target for about a minute (scripts/fuzz.sh).
set -euo pipefail
exec bash "$(dirname "$0")/fuzz.sh" "${QV_FUZZ_SECONDS:-60}"
