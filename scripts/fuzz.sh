#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time.
#   bash scripts/fuzz.sh [seconds per target] [target ...]     (default: 60 s, every target)
# Each target starts from its committed seeds (fuzz/corpus/<target>/) plus what earlier runs
# in the same build folder found (build-sanitizers/work/<target>/). Prints executions and coverage
# per target. A crash, leak or sanitizer report leaves its input in build-sanitizers/artifacts/ and
# makes the script fail.
# The build is the one the sanitizer run of the unit suite uses (build-sanitizers/, or
# $FUZZ_BUILD_DIR).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-60}"
shift || true
source "$root/scripts/lib/sanitizers.sh"
build="${FUZZ_BUILD_DIR:-$root/build-sanitizers}"
sanitizer_build "$build"

if (($#)); then
  targets=("$@")
else
  targets=()
  for dir in "$root"/fuzz/corpus/*/; do targets+=("$(basename "$dir")"); done
fi

export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1"
mkdir -p "$build/artifacts" "$build/logs"
status=0
printf '%-16s %8s %12s %9s %7s %7s %7s %8s %s\n' \
  target seconds executions exec/s cov ft corpus rss_mb result
for target in "${targets[@]}"; do
  exe="$build/fuzz/fuzz_$target"
  work="$build/work/$target"
  log="$build/logs/$target.log"
  mkdir -p "$work"
  result=ok
  # -close_fd_mask=1: targets may print; keep the log to libFuzzer's own lines.
  if ! "$exe" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      -close_fd_mask=1 -artifact_prefix="$build/artifacts/$target-" \
      "$work" "$root/fuzz/corpus/$target" >"$log" 2>&1; then
    result="FAILED (see $log)"
    status=1
  fi
  done_line="$(grep -E '^#[0-9]+[[:space:]]+(DONE|pulse|NEW|REDUCE|INITED)' "$log" | tail -n 1 || true)"
  stat() { grep -E "^stat::$1:" "$log" | awk '{print $2}' | tail -n 1; }
  cov="$(sed -nE 's/.* cov: ([0-9]+).*/\1/p' <<<"$done_line")"
  ft="$(sed -nE 's/.* ft: ([0-9]+).*/\1/p' <<<"$done_line")"
  corp="$(sed -nE 's/.* corp: ([0-9]+).*/\1/p' <<<"$done_line")"
  printf '%-16s %8s %12s %9s %7s %7s %7s %8s %s\n' "$target" "$seconds" \
    "$(stat number_of_executed_units)" "$(stat average_exec_per_sec)" "${cov:--}" "${ft:--}" \
    "${corp:--}" "$(stat peak_rss_mb)" "$result"
  if [ "$result" != ok ]; then
    grep -E 'ERROR|SUMMARY|property failed|Test unit written' "$log" | head -n 20 || true
  fi
done
exit $status
