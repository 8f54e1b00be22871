#!/usr/bin/env bash
# Runs the local pages in headless Chromium (Debian's /usr/bin/chromium, driven by
# playwright-core), served by the program's own page handler through qv_page_tool, and then
# renders a screenshot of each page into $BUILD_DIR/page-screenshots for a person to look at.
set -euo pipefail
source "$(dirname "$0")/lib/build.sh"
build_program
cd "$root/tests/browser"
npm ci --no-audit --no-fund --loglevel=error
export QV_PAGE_TOOL="$build/tests/pages/qv_page_tool"

# Everything this suite starts (node, its test processes, Chromium) is in one process group,
# ended on the way out whatever happens.
group=""
cleanup() {
  if [ -n "$group" ]; then kill -TERM -- "-$group" 2>/dev/null || true; fi
}
trap cleanup EXIT

setsid node --test --test-concurrency=1 --test-reporter=spec test/*.test.mjs &
group=$!
wait "$group"

setsid node screenshots.mjs "$build/page-screenshots" &
group=$!
wait "$group"
