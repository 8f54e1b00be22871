#!/usr/bin/env bash
# The Windows installer under Wine: makes the MSI with scripts/package-windows.sh (and a
# newer-numbered one of the same build), reads its tables back with msiinfo, then installs it
# with Wine's msiexec in a private prefix: the WebView2 Runtime check (refused without a
# runtime version), refused school codes and PINs (the program's own line in the log, nothing
# left), a refused portal key (kept out of the log), the setup at install (files, Start menu
# entry, config.json with the PIN's digest and the portal key, the PIN and the key
# nowhere in a verbose log), the same version refused, a newer one replacing it, an older
# one refused, and the uninstall that keeps the machine folder.
# Packages come from scripts/install-deps.sh. Build folder: build-windows/ (or
# $WINDOWS_BUILD_DIR), with the prefix wineprefix-msi/ inside it.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${WINDOWS_BUILD_DIR:-$root/build-windows}"

source "$root/scripts/lib/checks.sh"
require_tools wixl msiinfo msidump wine wineserver Xvfb xdotool

# ---- the packages ----------------------------------------------------------------------------
source "$root/scripts/lib/xvfb.sh"  # $work and the display, ended on exit
scratch="$work"
msiexec_pid=""
# The package, kept aside; the same version made again (a product code of its own); a newer one.
bash "$root/scripts/package-windows.sh" >"$scratch/made"
first="$scratch/$(basename "$(tail -1 "$scratch/made")")"
cp "$(tail -1 "$scratch/made")" "$first"
msi="$(bash "$root/scripts/package-windows.sh" | tail -1)"
version="$(basename "$msi" | sed 's/^QuorvaneExam-\(.*\)-x64\.msi$/\1/')"
newer_version="${version%.*}.$((${version##*.} + 1))"
newer="$(QV_PACKAGE_VERSION="$newer_version" bash "$root/scripts/package-windows.sh" | tail -1)"
# Reads a message box's text (the Windows tests' tool).
cmake --build "$build" -j2 --target qv_dialog_text >&2
dialog_text="$build/tests/windows/qv_dialog_text.exe"
echo "packages made: $(basename "$msi") twice, $(basename "$newer") $(elapsed)"

has_line() {  # has_line <file> <line>: the file holds the line exactly
  grep -qxF -- "$2" "$1" || { printf '  no line %q in %s\n' "$2" "$(basename "$1")" >&2; return 1; }
}
lacks() {  # lacks <file> <text>
  ! grep -qF -- "$2" "$1" || { printf '  %q found in %s\n' "$2" "$(basename "$1")" >&2; return 1; }
}

# ---- the tables --------------------------------------------------------------------------
cd "$scratch"  # msiinfo and msidump write a table's streams below the current folder
tab=$'\t'
upgrade_code="{D8DE3160-D255-40DB-85CC-7A746CEFBA53}"
runtime_key='Software\Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}'
# <table>|<a row of it, fields separated by |; the row's first fields when it has more>
expected_rows=(
  "File|QuorvaneExam.exe|Program|QuorvaneExam.exe"
  "File|WebView2Loader.dll|Loader|WebView2Loader.dll"
  "Component|Program|{0C4F6B0E-6F1E-4B57-9D0A-3A1F7C2B9E41}|INSTALLDIR|256||QuorvaneExam.exe"
  "Component|Loader|{6A2D91C4-2B0F-4F7E-8C55-1D9E0B7A3F62}|INSTALLDIR|256||WebView2Loader.dll"
  "Directory|INSTALLDIR|QuorvaneFolder|Exam"
  "Directory|QuorvaneFolder|ProgramFiles64Folder|Quorvane"
  "Shortcut|StartMenuEntry|ProgramMenuFolder|Quorvane Exam|Program|[#QuorvaneExam.exe]||Locked-down exam browser|||||INSTALLDIR||||"
  "Property|ALLUSERS|1"
  "Property|ProductVersion|$version"
  "Property|UpgradeCode|{d8de3160-d255-40db-85cc-7a746cefba53}"
  "Property|MsiHiddenProperties|PIN;PORTALKEY;RunConfigure"
  "Upgrade|$upgrade_code||$version||1||WIX_UPGRADE_DETECTED"
  "Upgrade|$upgrade_code|$version|||258||SAME_OR_NEWER_INSTALLED"
  "Upgrade|$upgrade_code|$version|||2||WIX_DOWNGRADE_DETECTED"
  "LaunchCondition|Installed OR NOT SAME_OR_NEWER_INSTALLED|Quorvane Exam $version or a newer version is already installed on this computer."
  "LaunchCondition|Installed OR (WEBVIEW2_MACHINE AND WEBVIEW2_MACHINE <> \"0.0.0.0\") OR (WEBVIEW2_USER AND WEBVIEW2_USER <> \"0.0.0.0\")|Quorvane Exam needs the Microsoft Edge WebView2 Runtime, which is not installed on this computer. Install the WebView2 Runtime (the Evergreen installer, per machine), then run this installer again."
  "AppSearch|WEBVIEW2_MACHINE|WebView2Machine"
  "AppSearch|WEBVIEW2_USER|WebView2User"
  "RegLocator|WebView2Machine|2|${runtime_key/Software/SOFTWARE}|pv|2"
  "RegLocator|WebView2User|1|$runtime_key|pv|2"
  "CustomAction|ScheduleConfigure|1|QuorvaneExamSetup|ScheduleConfigure|"
  "CustomAction|RunConfigure|3073|QuorvaneExamSetup|RunConfigure|"
  "CustomAction|ForgetPin|1|QuorvaneExamSetup|ForgetPin|"
  "Binary|QuorvaneExamSetup|Binary.QuorvaneExamSetup"
)
for entry in "${expected_rows[@]}"; do
  table="${entry%%|*}"
  row="${entry#*|}"
  fields="$(tr -cd '|' <<<"$row" | wc -c)"
  msiinfo export "$msi" "$table" | tail -n +4 | tr -d '\r' | cut -f1-$((fields + 1)) >"$scratch/table"
  check "$table holds ${row//|/ | }" has_line "$scratch/table" "${row//|/$tab}"
done
check "the package is for x64" \
  grep -qx 'Template: x64;1033' <(msiinfo suminfo "$msi")
msiinfo extract "$msi" Binary.QuorvaneExamSetup >"$scratch/setup.dll"
check "the stored custom actions are the build's QuorvaneExamSetup.dll" \
  cmp -s "$scratch/setup.dll" "$build/QuorvaneExamSetup.dll"
# The setup runs after the files are in place, and only while installing with SCHOOL, PIN or
# PORTALKEY or SIGN_IN.
mkdir "$scratch/dump"
msidump -d "$scratch/dump" -t "$msi" >/dev/null
sequence() { awk -F'\t' -v a="$1" '$1 == a { print $3 }' "$scratch/dump/InstallExecuteSequence.idt" | tr -d '\r'; }
check "RunConfigure comes after InstallFiles and before InstallFinalize" \
  test "$(sequence InstallFiles)" -lt "$(sequence RunConfigure)" -a \
       "$(sequence RunConfigure)" -lt "$(sequence InstallFinalize)"
check "RunConfigure runs only while installing with SCHOOL, PIN, PORTALKEY or SIGN_IN" \
  grep -qxF "RunConfigure${tab}(SCHOOL OR PIN OR PORTALKEY OR SIGN_IN) AND NOT REMOVE${tab}$(sequence RunConfigure)" \
  <(tr -d '\r' <"$scratch/dump/InstallExecuteSequence.idt")
check "an older version is removed inside the install's transaction (after InstallInitialize)" \
  test "$(sequence InstallInitialize)" -lt "$(sequence RemoveExistingProducts)" -a \
       "$(sequence RemoveExistingProducts)" -lt "$(sequence InstallFiles)"
echo "tables read $(elapsed)"

# ---- a private Wine prefix on a display of our own ---------------------------------------------
export WINEPREFIX="$build/wineprefix-msi"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
start_xvfb 130
cleanup_first() {
  if [ -n "$msiexec_pid" ]; then kill "$msiexec_pid" 2>/dev/null || true; fi
  if [ -d "$WINEPREFIX" ]; then
    wineserver -k >/dev/null 2>&1 || true
    wineserver -w >/dev/null 2>&1 || true
  fi
}
wineserver -k >/dev/null 2>&1 || true
rm -rf "$WINEPREFIX"
mkdir -p "$WINEPREFIX"
wineserver -p </dev/null >/dev/null 2>&1
wine wineboot -i </dev/null >/dev/null 2>&1
echo "Wine prefix ready $(elapsed)"

program_dir="$WINEPREFIX/drive_c/Program Files/Quorvane/Exam"
machine="$WINEPREFIX/drive_c/ProgramData/Quorvane/Exam"
log="$scratch/install.log"

# Runs msiexec with the arguments, quietly, with a verbose log; fills $code and $log.
run_msiexec() {
  rm -f "$WINEPREFIX/drive_c/install.log"
  set +e
  wine msiexec "$@" /qn /l*v 'C:\install.log' </dev/null >/dev/null 2>&1
  code=$?
  set -e
  tr -d '\r' <"$WINEPREFIX/drive_c/install.log" >"$log" 2>/dev/null || : >"$log"
}
first_win="$(winepath -w "$first")"
msi_win="$(winepath -w "$msi")"
newer_win="$(winepath -w "$newer")"
# The versions of Quorvane Exam that Windows lists as installed, one a line.
installed_versions() {
  wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s 2>/dev/null |
    tr -d '\r' | awk '/^HKEY/ { name = ""; v = "" } /DisplayName/ { name = $3 " " $4 }
      /DisplayVersion/ { v = $3 } name == "Quorvane Exam" && v != "" { print v; name = "" }'
}
nothing_installed() {
  local left
  left="$(find "$program_dir" "$machine" -type f 2>/dev/null)$(installed_versions)"
  [ -z "$left" ] || { echo "  left: $left" >&2; return 1; }
}
shortcuts() { find "$WINEPREFIX/drive_c" -path '*/Start Menu/Programs/Quorvane Exam.lnk' | wc -l; }

# The runtime's version in the 32-bit view of HKLM (WOW6432Node) or in HKCU; - removes it.
set_runtime() {
  local where="$1" value="$2" root=HKLM view=/reg:32
  [ "$where" = user ] && { root=HKCU; view=/reg:64; }
  if [ "$value" = - ]; then
    wine reg delete "$root\\$runtime_key" /f "$view" </dev/null >/dev/null 2>&1 || true
  else
    wine reg add "$root\\$runtime_key" /v pv /d "$value" /f "$view" </dev/null >/dev/null 2>&1
  fi
}

# ---- the WebView2 Runtime check ------------------------------------------------------------
# <machine pv>|<user pv>, - for no key: each refused. The installs below are accepted with a
# version per user (the first) and per machine only (the upgrade).
for runtime in "-|-" "0.0.0.0|-" "-|0.0.0.0" "|-" "-|"; do
  set_runtime machine "${runtime%|*}"
  set_runtime user "${runtime#*|}"
  run_msiexec /i "$first_win" SCHOOL=kings PIN=4821
  check "without a runtime version (machine '${runtime%|*}', user '${runtime#*|}') the install is refused" \
    test "$code" -ne 0
  check "  ... at the launch conditions" \
    grep -qE '^Action ended [0-9:]+: LaunchConditions\. Return value 0\.$' "$log"
  check "  ... leaving nothing" nothing_installed
done

# Wine writes the launch condition's message into no log; with a basic UI (/qb) it shows it in a
# box, which is read and closed here.
set_runtime machine -
set_runtime user -
wine msiexec /i "$first_win" /qb SCHOOL=kings PIN=4821 </dev/null >/dev/null 2>&1 &
msiexec_pid=$!
message="Quorvane Exam needs the Microsoft Edge WebView2 Runtime, which is not installed on this computer. Install the WebView2 Runtime (the Evergreen installer, per machine), then run this installer again."
wine "$dialog_text" "Install Failed" 240 >"$scratch/box" 2>/dev/null </dev/null || true
check "without a runtime, an install with a basic UI shows the message" \
  has_line "$scratch/box" "text: $message"
timeout 60 xdotool search --sync --onlyvisible --name '^Install Failed$' windowactivate --sync >/dev/null 2>&1 || true
xdotool key Return
waited=0
while kill -0 "$msiexec_pid" 2>/dev/null && [ $waited -lt 300 ]; do
  sleep 0.1
  waited=$((waited + 1))
done
kill "$msiexec_pid" 2>/dev/null || true
set +e
wait "$msiexec_pid"
code=$?
set -e
msiexec_pid=""
check "  ... and, closed, refuses the install" test "$code" -ne 0
check "  ... leaving nothing" nothing_installed
echo "runtime checks done $(elapsed)"

# ---- refused values: the program's own line in the log, nothing left --------------------------
set_runtime machine -
set_runtime user 120.0.2210.144
usage="usage: QuorvaneExam --configure --school <code or address> --pin <4-12 digits>"
# <school>|<PIN>|<the program's line>; a school that tries to add a PIN of its own arrives as
# one argument and is refused as a school (pasted into a command line it would set PIN 0000).
# Wine's msiexec drops quotes from property values, so values with quotes are left to the unit
# test of the quoting (tests/windows/setup_command_line_test.cpp, run by test-windows.sh).
refusals=(
  "kings|98765x43|The PIN must be 4 to 12 digits."
  "kings_college|73920518|That doesn't look like a school code or web address."
  "kings --pin 0000|64028173|That doesn't look like a school code or web address."
  "kings||$usage"
)
# A portal key that breaks the rule: refused by the program, and kept out of the log like the PIN.
short_key="short-portal-key-7153"
run_msiexec /i "$first_win" SCHOOL=kings PIN=73920518 "PORTALKEY=$short_key"
check "a refused PORTALKEY fails the install" test "$code" -ne 0
check "  ... with the program's line in the log" \
  has_line "$log" "The portal key must be 32 to 256 characters: letters, digits and punctuation, no spaces."
check "  ... and the key nowhere in the verbose log" lacks "$log" "$short_key"
check "  ... leaving no program, no config.json and no product" nothing_installed
for refusal in "${refusals[@]}"; do
  school="${refusal%%|*}"; rest="${refusal#*|}"; pin="${rest%%|*}"; line="${rest#*|}"
  arguments=("SCHOOL=$school")
  [ -n "$pin" ] && arguments+=("PIN=$pin")
  run_msiexec /i "$first_win" "${arguments[@]}"
  check "SCHOOL='$school' PIN='$pin' fails the install" test "$code" -ne 0
  check "  ... with the program's line in the log" has_line "$log" "$line"
  check "  ... SCHOOL having arrived as given (Wine's list of properties)" \
    has_line "$log" "Property(S): SCHOOL = $school"
  if [ -n "$pin" ]; then check "  ... and the PIN nowhere in the verbose log" lacks "$log" "$pin"; fi
  check "  ... leaving no program, no config.json and no product" nothing_installed
  check "  ... and no Start menu entry" same "$(shortcuts)" 0
done
echo "refusals done $(elapsed)"

# ---- the setup at install --------------------------------------------------------------------
pin=90417236
portal_key="msi-portal-key/0123456789abcdefghijklmn"
run_msiexec /i "$first_win" "SCHOOL= Kings " "PIN=$pin" "PORTALKEY=$portal_key" "SIGN_IN=Login.example.org, https://mfa.example.net:8443/x"
cp "$log" "$scratch/setup.log"
check "an install with SCHOOL, PIN and SIGN_IN succeeds" same "$code" 0
check "QuorvaneExam.exe is in Program Files\\Quorvane\\Exam" \
  cmp -s "$program_dir/QuorvaneExam.exe" "$build/QuorvaneExam.exe"
check "WebView2Loader.dll is beside it" \
  cmp -s "$program_dir/WebView2Loader.dll" "$build/WebView2Loader.dll"
check "the Start menu has its entry" same "$(shortcuts)" 1
check "the program's answer is in the log" \
  has_line "$scratch/setup.log" "This computer now opens https://kings.quorvane.school"
check "  ... with the sign-in hosts" \
  has_line "$scratch/setup.log" "It signs in through https://login.example.org, https://mfa.example.net:8443"
check "the PIN is nowhere in the verbose log" lacks "$scratch/setup.log" "$pin"
check "the portal key is nowhere in the verbose log" lacks "$scratch/setup.log" "$portal_key"
salt="$(sed -n 's/^  "pin_salt": "\([0-9a-f]\{32\}\)",$/\1/p' "$machine/config.json" 2>/dev/null || true)"
hash="$(printf '%s' "marrowgate-tally:$salt:$pin" | sha256sum | cut -d' ' -f1)"
printf '{\n  "school": "kings",\n  "portal": "https://kings.quorvane.school",\n  "pin_salt": "%s",\n  "pin_hash": "%s",\n  "portal_key": "%s",\n  "sign_in": [\n    "https://login.example.org",\n    "https://mfa.example.net:8443"\n  ]\n}' \
  "$salt" "$hash" "$portal_key" >"$scratch/expected.json"
check "config.json has the exact layout, a fresh salt, the PIN digest, the portal key and the sign-in hosts" \
  cmp -s "$machine/config.json" "$scratch/expected.json"
cp "$machine/config.json" "$scratch/stored.json" 2>/dev/null || true
check "Windows lists version $version as installed" same "$(installed_versions)" "$version"
echo "setup at install done $(elapsed)"

# ---- the same version, a newer one, an older one -----------------------------------------------
run_msiexec /i "$first_win"
check "the same package again is the installed product (no second install)" same "$code" 0
check "  ... listed once" same "$(installed_versions)" "$version"
run_msiexec /i "$msi_win"
check "the same version made again is refused" test "$code" -ne 0
check "  ... and the first stays, once" same "$(installed_versions)" "$version"

# The newer one, now with the runtime per machine only. With a PIN the program refuses it fails:
# nothing of it stays, and nothing half installed. The older version's removal is part of the
# install's transaction, which Windows rolls back; Wine removes it for good (README), so it is
# put back here before the newer one is installed without SCHOOL and PIN.
set_runtime user -
set_runtime machine 120.0.2210.144
run_msiexec /i "$newer_win" SCHOOL=kings PIN=12ab
check "a newer version with a refused PIN fails" test "$code" -ne 0
check "  ... and is not installed" test "$(installed_versions)" != "$newer_version"
whole() {  # the program's files are there exactly when a version is listed
  if [ -n "$(installed_versions)" ]; then
    cmp -s "$program_dir/QuorvaneExam.exe" "$build/QuorvaneExam.exe"
  else
    nothing_left="$(find "$program_dir" -type f 2>/dev/null)"
    [ -z "$nothing_left" ]
  fi
}
check "  ... leaving nothing half installed (Wine: older version $([ -n "$(installed_versions)" ] && echo kept || echo removed))" whole
check "  ... and the configuration as it was" cmp -s "$machine/config.json" "$scratch/stored.json"
[ -n "$(installed_versions)" ] || run_msiexec /i "$first_win"
run_msiexec /i "$newer_win"
check "a newer version installs" same "$code" 0
check "  ... and replaces the older one" same "$(installed_versions)" "$newer_version"
check "  ... with the program in place" \
  cmp -s "$program_dir/QuorvaneExam.exe" "$build/QuorvaneExam.exe"
check "  ... one Start menu entry" same "$(shortcuts)" 1
check "  ... and the configuration as it was (no SCHOOL, no PIN: only the files)" \
  cmp -s "$machine/config.json" "$scratch/stored.json"

run_msiexec /i "$msi_win"
check "an older version is refused" test "$code" -ne 0
check "  ... and the newer one stays" same "$(installed_versions)" "$newer_version"
echo "upgrades done $(elapsed)"

# ---- uninstall ---------------------------------------------------------------------------------
run_msiexec /x "$newer_win"
check "msiexec /x succeeds" same "$code" 0
check "  ... removes the program" test ! -e "$program_dir/QuorvaneExam.exe" -a ! -e "$program_dir/WebView2Loader.dll"
check "  ... and the Start menu entry" same "$(shortcuts)" 0
check "  ... and the product" same "$(installed_versions)" ""
check "  ... and keeps the configuration" cmp -s "$machine/config.json" "$scratch/stored.json"
echo "uninstall done $(elapsed)"

if [ "$failures" -ne 0 ]; then
  echo "$failures installer check(s) failed" >&2
  exit 1
fi
echo "Windows installer tests passed $(elapsed)"
