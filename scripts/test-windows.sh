#!/usr/bin/env bash
# The Windows build under Wine: cross-builds QuorvaneExam.exe and the unit tests with
# mingw-w64 against the WebView2 SDK (restored from NuGet by scripts/restore-webview2-sdk.sh
# when the configure step finds it missing), checks that no SDK file is in the repository and
# that the configure step stops with one line where NuGet cannot be reached, runs the unit tests that do not depend on Linux through ctest under Wine, then
# runs the program itself: the version query into a pipe, configuration runs (stored file,
# refusal, usage, a machine folder that cannot be written, and as an ordinary Unix user a
# machine folder that another user made) and ordinary runs under Xvfb that show the start-up
# failure message box (the SDK's loader finding no WebView2 Runtime; no loader at all).
# Packages come from scripts/install-deps.sh. Build folder: build-windows/ (or
# $WINDOWS_BUILD_DIR), with a private Wine prefix inside it, on an Xvfb of its own.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${WINDOWS_BUILD_DIR:-$root/build-windows}"

source "$root/scripts/lib/checks.sh"
require_tools x86_64-w64-mingw32-g++-posix wine wineserver Xvfb xdotool cmake ninja

# ---- build -------------------------------------------------------------------------------
cmake -S "$root" -B "$build" -G Ninja --toolchain "$root/cmake/toolchain-mingw64.cmake" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j2 --target QuorvaneExam qv_unit_tests qv_dialog_text qv_version_info
exe="$build/QuorvaneExam.exe"
dialog_text="$build/tests/windows/qv_dialog_text.exe"
echo "built $(elapsed)"

# No SDK file is part of the repository; without NuGet the configure step stops with one line.
check_early_failures=0
if git -C "$root" ls-files | grep -qE '(^|/)(WebView2\.h|WebView2EnvironmentOptions\.h|WebView2Loader\.dll|[^/]*\.nupkg)$'; then
  echo "FAILED: an SDK file is in the repository" >&2
  check_early_failures=1
else
  echo "ok: no SDK file is in the repository"
fi
unreachable="$(mktemp -d)"
set +e
QV_WEBVIEW2_SDK_ROOT="$unreachable/packages" QV_NUGET_SOURCE="https://127.0.0.1:9/v3/index.json" \
  cmake -S "$root" -B "$unreachable/build" -G Ninja --toolchain "$root/cmake/toolchain-mingw64.cmake" \
  >/dev/null 2>"$unreachable/err"
configured=$?
set -e
if [ "$configured" -ne 0 ] &&
   [ "$(grep -c 'could not be restored from NuGet' "$unreachable/err")" = 1 ] &&
   grep -q '^ *The WebView2 SDK (Microsoft\.Web\.WebView2 [0-9.]*) could not be restored from NuGet: .*127\.0\.0\.1:9' "$unreachable/err"; then
  echo "ok: without NuGet the configure step stops with the one line that says so"
else
  echo "FAILED: without NuGet the configure step stops with the one line that says so" >&2
  cat "$unreachable/err" >&2
  check_early_failures=1
fi
rm -rf "$unreachable"

# ---- a private Wine prefix on a display of our own -----------------------------------------
export WINEPREFIX="$build/wineprefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="  # no Mono or Gecko installer prompts
program_pid=""
other_work=""  # the ordinary user's runs below, as the Unix user nobody
as_other() {
  setpriv --reuid 65534 --regid 65534 --clear-groups env -u DISPLAY HOME="$other_work/prefix" \
    WINEPREFIX="$other_work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" "$@"
}
cleanup_first() {
  if [ -n "$program_pid" ]; then kill "$program_pid" 2>/dev/null || true; fi
  if [ -d "$WINEPREFIX" ]; then
    wineserver -k >/dev/null 2>&1 || true
    wineserver -w >/dev/null 2>&1 || true
  fi
  if [ -n "$other_work" ]; then
    as_other wineserver -k >/dev/null 2>&1 || true
    as_other wineserver -w >/dev/null 2>&1 || true
    rm -rf "$other_work"
  fi
}
source "$root/scripts/lib/xvfb.sh"
scratch="$work"
start_xvfb 120

# A new prefix each run; Wine's background services are started first and kept quiet, or
# ctest through Wine hangs.
wineserver -k >/dev/null 2>&1 || true
rm -rf "$WINEPREFIX"
mkdir -p "$WINEPREFIX"
wineserver -p </dev/null >/dev/null 2>&1
wine wineboot -i </dev/null >/dev/null 2>&1
echo "Wine prefix ready on $DISPLAY $(elapsed)"

# ---- unit tests ----------------------------------------------------------------------------
# Tests that make top-level windows share Wine's one desktop: they run one at a time, so that
# no other test's window takes the foreground from theirs.
windowed='^(KioskWindowTest|ViewHostTest)\.'
ctest --test-dir "$build" -L unit --output-on-failure -j2 --timeout 120 -E "$windowed"
ctest --test-dir "$build" -L unit --output-on-failure -j1 --timeout 120 -R "$windowed"
echo "unit tests done $(elapsed)"

# ---- the program, black-box ----------------------------------------------------------------
framed() {  # framed <text> <beginning> <end>: the text begins and ends so
  [[ "$1" == "$2"* && "$1" == *"$3" ]] ||
    { printf '  expected: %q ... %q\n  actual:   %q\n' "$2" "$3" "$1" >&2; return 1; }
}

# Runs the program with the given arguments; fills $code, $out and $err.
run_program() {
  set +e
  wine "$exe" "$@" >"$scratch/out" 2>"$scratch/err" </dev/null
  code=$?
  set -e
  out="$(cat "$scratch/out"; echo x)"; out="${out%x}"
  err="$(cat "$scratch/err"; echo x)"; err="${err%x}"
}

machine="$WINEPREFIX/drive_c/ProgramData/Quorvane/Exam"
nl=$'\n'

# Version query into a pipe; and with standard output closed.
set +e
wine "$exe" --version </dev/null 2>"$scratch/err" | cat >"$scratch/out"
code=${PIPESTATUS[0]}
set -e
printf 'Quorvane Exam 1.0.0\n' >"$scratch/expected"
check "--version prints one line into a pipe" cmp -s "$scratch/out" "$scratch/expected"
check "--version writes nothing to standard error" test ! -s "$scratch/err"
check "--version ends with code 0" same "$code" 0
set +e
wine "$exe" --version >&- 2>&- </dev/null
code=$?
set -e
check "--version without standard output still ends with code 0" same "$code" 0

# The program's version information and manifest, as Windows reads them.
# (The program's C runtime ends its lines with CR LF.)
wine "$build/tests/windows/qv_version_info.exe" "$exe" </dev/null 2>&1 | tr -d '\r' >"$scratch/resources" || true
check "the product version is the --version line's" \
  grep -qx "ProductVersion=$(sed 's/^Quorvane Exam //' "$scratch/expected")" "$scratch/resources"
check "the file version too" grep -qx "FileVersion=$(sed 's/^Quorvane Exam //' "$scratch/expected")" "$scratch/resources"
check "the manifest declares per-monitor DPI awareness" grep -q "<dpiAwareness[^>]*>PerMonitorV2" "$scratch/resources"
check "the manifest runs the program as its invoker" grep -q 'requestedExecutionLevel level="asInvoker"' "$scratch/resources"

# Configuration run: config.json in the prefix's ProgramData, exact layout.
run_program --configure --school " Kings " --pin 1234
check "configuration run ends with code 0" same "$code" 0
check "configuration run prints the portal" \
  same "$out" "This computer now opens https://kings.quorvane.school$nl"
check "configuration run writes nothing to standard error" same "$err" ""
salt="$(sed -n 's/^  "pin_salt": "\([0-9a-f]\{32\}\)",$/\1/p' "$machine/config.json" 2>/dev/null || true)"
hash="$(printf '%s' "marrowgate-tally:$salt:1234" | sha256sum | cut -d' ' -f1)"
printf '{\n  "school": "kings",\n  "portal": "https://kings.quorvane.school",\n  "pin_salt": "%s",\n  "pin_hash": "%s"\n}' \
  "$salt" "$hash" >"$scratch/expected.json"
check "config.json has the exact layout, a fresh salt and the PIN digest" \
  cmp -s "$machine/config.json" "$scratch/expected.json"
check "no temporary file is left" test ! -e "$machine/config.tmp"
cp "$machine/config.json" "$scratch/stored.json"

# Refusal and usage leave the stored file alone.
run_program --configure --school kings_college --pin 1234
check "a refused school ends with code 1" same "$code" 1
check "a refused school gives its message" \
  same "$err" "That doesn't look like a school code or web address.$nl"
check "a refused school prints nothing on standard output" same "$out" ""
run_program --configure --pin 1234
check "a missing school ends with code 2" same "$code" 2
check "a missing school gives the usage" \
  same "$err" "usage: QuorvaneExam --configure --school <code or address> --pin <4-12 digits>$nl                    [--portal-key <key> | --portal-key-file <path>]$nl                    [--sign-in <host>]... [--language <spelling language, such as en-GB>]$nl"
run_program --pin 1234 --configure --school
check "a school flag without a value ends with code 2" same "$code" 2
check "refusals leave config.json alone" cmp -s "$machine/config.json" "$scratch/stored.json"

# A machine folder that cannot be written: ProgramData below a regular file (Wine sets
# ProgramData itself, so it is changed inside the Windows process tree).
printf 'x' >"$WINEPREFIX/drive_c/blocker"
set +e
wine cmd /c "set ProgramData=C:\\blocker\\below&& $(winepath -w "$exe") --configure --school kings --pin 1234" \
  >"$scratch/out" 2>"$scratch/err" </dev/null
code=$?
set -e
err="$(cat "$scratch/err")"
check "an unwritable machine folder ends with code 1" same "$code" 1
check "an unwritable machine folder gives the save message" \
  grep -qx 'Could not save to C:\\blocker\\below\\Quorvane\\Exam\\config\.json: .* (os error 267)' \
  "$scratch/err"
check "an unwritable machine folder prints nothing on standard output" test ! -s "$scratch/out"
echo "command-line runs done $(elapsed)"

# ---- an ordinary user and a machine folder that someone else made ----------------------------
# The user may not take the folder over: Wine takes a file's owner from Unix and refuses a new
# access list from another Unix user. The setup must then fail with the save message and write
# nothing: on the command line, and in the setup page's save, which does not fall back to the
# user folder while the machine folder stays open (a unit test run as that user). The Unix
# user nobody, with a Wine prefix of its own in a folder it can reach.
other_work="$(mktemp -d /tmp/qv-windows-other.XXXXXX)"
chmod 755 "$other_work"
mkdir -p "$other_work/prefix" "$other_work/foreign/Quorvane/Exam" "$other_work/own"
chmod 777 "$other_work/foreign/Quorvane" "$other_work/foreign/Quorvane/Exam"
chown 65534:65534 "$other_work/prefix" "$other_work/own"
cp "$exe" "$build/tests/qv_unit_tests.exe" "$other_work/"
windows_path() { local path="${1//\//\\}"; printf 'Z:%s' "$path"; }
as_other wineserver -p </dev/null >/dev/null 2>&1
as_other wine wineboot -i </dev/null >/dev/null 2>&1
other_exe="$(windows_path "$other_work/QuorvaneExam.exe")"
foreign="$(windows_path "$other_work/foreign")"

set +e
as_other wine cmd /c "set ProgramData=$foreign&& $other_exe --configure --school kings --pin 1234" \
  >"$scratch/out" 2>"$scratch/err" </dev/null
code=$?
set -e
check "a machine folder another user made ends the setup with code 1" same "$code" 1
err="$(cat "$scratch/err")"
check "a machine folder another user made gives the save message" \
  framed "$err" "Could not save to $foreign\\Quorvane\\Exam\\config.json: " " (os error 5)"
check "a machine folder another user made gets no config.json" \
  test ! -e "$other_work/foreign/Quorvane/Exam/config.json"
set +e
as_other wine cmd /c "set ProgramData=$(windows_path "$other_work/own")&& $other_exe --configure --school kings --pin 1234" \
  >"$scratch/out" 2>"$scratch/err" </dev/null
code=$?
set -e
check "the same user's setup in a folder of its own succeeds" same "$code" 0
check "the same user's setup writes config.json" test -s "$other_work/own/Quorvane/Exam/config.json"

set +e
as_other env QV_FOREIGN_MACHINE_FOLDER="$foreign\\Quorvane\\Exam" \
  wine "$other_work/qv_unit_tests.exe" --gtest_filter='MachineFolderOfAnotherUser.*' \
  >"$scratch/out" 2>&1 </dev/null
code=$?
set -e
check "the setup page's save fails too and does not fall back (unit test as that user)" \
  grep -qF "[       OK ] MachineFolderOfAnotherUser.SetupFailsWhileTheFolderStaysOpen" "$scratch/out"
[ "$code" -eq 0 ] || cat "$scratch/out" >&2
as_other wineserver -k >/dev/null 2>&1 || true
as_other wineserver -w >/dev/null 2>&1 || true
rm -rf "$other_work"
other_work=""
echo "ordinary user's runs done $(elapsed)"

# Ordinary runs under Xvfb: the kiosk window opens, WebView2 is not there, the message box
# shows the failure; Return closes it and the program ends with code 1.
# Checks the message box of the program running as $program_pid; fills $code.
read_failure_box() {
  local expected_detail="$1"
  # The box shows within seconds on a quiet machine; Wine's first window in a fresh prefix on a
  # machine loaded with other runs has taken more than a minute, so the wait is generous (the
  # tool returns as soon as the box is there).
  if ! wine "$dialog_text" "Quorvane Exam" 240 >"$scratch/box" 2>/dev/null </dev/null; then
    check "the start-up failure message box appears" false
    kill "$program_pid" 2>/dev/null || true
    wait "$program_pid" 2>/dev/null || true
    program_pid=""
    return
  fi
  local text
  text="$(sed -n 's/^text: //p' "$scratch/box" | head -1)"
  echo "  the box: $text"
  check "the message box reads 'Quorvane Exam could not start.' with the WebView2 detail" \
    grep -qx "Quorvane Exam could not start\.\\\\n\\\\nWebView2: $expected_detail\\\\n\\\\nIf this says WebView2, install the Microsoft Edge WebView2 Runtime and try again\." \
    <<<"$text"
  check "the message box has the error icon" grep -qx "icon: error" "$scratch/box"
  check "the message box has one button, OK" same "$(grep '^button: ' "$scratch/box")" "button: OK"
  timeout 60 xdotool search --sync --onlyvisible --name '^Quorvane Exam$' >/dev/null || true
  xdotool key Return
  local waited=0
  while kill -0 "$program_pid" 2>/dev/null && [ $waited -lt 300 ]; do
    sleep 0.1
    waited=$((waited + 1))
  done
  set +e
  wait "$program_pid"
  code=$?
  set -e
  program_pid=""
  check "the program ends with code 1 after the box" same "$code" 1
}

# The program beside the SDK's own loader, which finds no WebView2 Runtime under Wine: the
# environment's step and the loader's HRESULT with its text.
check "WebView2Loader.dll stands beside the program, as the SDK has it" \
  cmp -s "$build/WebView2Loader.dll" "$(bash "$root/scripts/restore-webview2-sdk.sh")/build/native/x64/WebView2Loader.dll"
wine "$exe" </dev/null >/dev/null 2>&1 &
program_pid=$!
read_failure_box 'the environment could not be created: .* (0x8007[0-9A-F]\{4\})'

# Without the loader beside it, the program says so.
mkdir -p "$scratch/app"
cp "$exe" "$scratch/app/QuorvaneExam.exe"
wine "$scratch/app/QuorvaneExam.exe" </dev/null >/dev/null 2>&1 &
program_pid=$!
read_failure_box 'WebView2Loader\.dll could not be loaded: .* (os error 126)'
echo "ordinary runs done $(elapsed)"

failures=$((failures + check_early_failures))
if [ "$failures" -ne 0 ]; then
  echo "$failures black-box check(s) failed" >&2
  exit 1
fi
echo "Windows build and tests passed $(elapsed)"
