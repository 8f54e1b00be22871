# Sourced by the black-box test scripts: the tools they need, the time since they started, and
# one "ok:"/"FAILED:" line per check, counted in $failures.

# require_tools <tool...>: ends the script when one is missing.
require_tools() {
  local tool
  for tool in "$@"; do
    if ! command -v "$tool" >/dev/null 2>&1; then
      echo "$tool is missing: run scripts/install-deps.sh" >&2
      exit 1
    fi
  done
}

started=$SECONDS
elapsed() { echo "($((SECONDS - started)) s)"; }

failures=0
check() {  # check <description> <condition command...>
  local what="$1"; shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what" >&2; failures=$((failures + 1)); fi
}
same() { [ "$1" = "$2" ] || { printf '  expected: %q\n  actual:   %q\n' "$2" "$1" >&2; return 1; }; }
