#!/usr/bin/env bash
# The Debian package and the exam session, headless. Builds the program and the package
# (cpack), then either installs the package with apt-get (in CI, or with --install; it is
# purged again at the end) or unpacks it into a scratch root, and runs tests/session with
# node's test runner: the package's files and control data, the unit (systemd-analyze verify,
# and the first transaction at boot as `systemd --test` works it out), the system user (systemd-sysusers), the session script's exit statuses, the kiosk under a
# headless cage as an unprivileged user, and keys under a nested cage on an Xvfb of its own.
# Every process started here is ended by pid on exit.
set -euo pipefail
source "$(dirname "$0")/lib/build.sh"
# Arguments: --install, then the test files to run (default: all of tests/session).
install=no
if [ "${CI:-}" = true ]; then install=yes; fi
if [ "${1:-}" = --install ]; then install=yes; shift; fi
tests=("$@")

build_program
rm -f "$build"/quorvane-exam_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb="$(ls "$build"/quorvane-exam_*_amd64.deb)"

cleanup_first() {
  if [ "$install" = yes ]; then
    DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq quorvane-exam >/dev/null 2>&1 || true
  fi
}
source "$root/scripts/lib/xvfb.sh"
# The session's unprivileged users must reach the programs and folders below the work folder.
chmod 755 "$work"

if [ "$install" = yes ]; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$deb" >/dev/null
  session_root=/
  session_uid="$(id -u quorvane-exam)"
  other_uid=65534
else
  session_root="$work/root"
  dpkg-deb -x "$deb" "$session_root"
  session_uid=65534
  other_uid=65533
fi

# The keys test runs a nested cage on this display; -noreset keeps its keyboard options when
# a client leaves.
start_xvfb "${QV_SESSION_DISPLAY:-119}" -noreset

cd "$root/tests/session"
if ((${#tests[@]} == 0)); then tests=(./*.test.mjs); fi
QV_DEB="$deb" QV_INSTALLED="$([ "$install" = yes ] && echo 1 || echo 0)" \
  QV_SESSION_ROOT="$session_root" QV_SESSION_WORK="$work" \
  QV_SESSION_UID="$session_uid" QV_OTHER_UID="$other_uid" QV_SOURCE="$root" \
  TMPDIR="$work" node --test --test-concurrency=1 "${tests[@]}"
