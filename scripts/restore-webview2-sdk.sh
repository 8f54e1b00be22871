#!/usr/bin/env bash
# Restores the pinned WebView2 SDK (the NuGet package Microsoft.Web.WebView2, its version in
# scripts/lib/webview2-sdk.csproj) with the .NET SDK's NuGet client into a folder outside the
# source tree, and prints the package's folder. Nothing is restored again when it is there.
#   QV_WEBVIEW2_SDK_ROOT  where packages go (default: ~/.cache/quorvane-exam/nuget)
#   QV_NUGET_SOURCE       another package source (the tests' unreachable one)
# On failure: one line on standard error, exit code 1.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
project="$root/scripts/lib/webview2-sdk.csproj"
version="$(sed -n 's/.*Include="Microsoft.Web.WebView2" Version="\([^"]*\)".*/\1/p' "$project")"
packages="${QV_WEBVIEW2_SDK_ROOT:-${XDG_CACHE_HOME:-$HOME/.cache}/quorvane-exam/nuget}"
folder="$packages/microsoft.web.webview2/$version"

if [ -f "$folder/build/native/include/WebView2.h" ] &&
   [ -f "$folder/build/native/x64/WebView2Loader.dll" ]; then
  echo "$folder"
  exit 0
fi
fail() { echo "The WebView2 SDK (Microsoft.Web.WebView2 $version) could not be restored from NuGet: $1" >&2; exit 1; }
command -v dotnet >/dev/null 2>&1 || fail "no NuGet client (install the .NET SDK: dotnet)"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp "$project" "$work/webview2-sdk.csproj"
# The lock file holds the package's content hash: a package that does not match is refused.
cp "$root/scripts/lib/webview2-sdk.lock.json" "$work/packages.lock.json"
arguments=(restore "$work/webview2-sdk.csproj" --packages "$packages" --nologo --locked-mode)
[ -n "${QV_NUGET_SOURCE:-}" ] && arguments+=(--source "$QV_NUGET_SOURCE")
if ! DOTNET_CLI_TELEMETRY_OPTOUT=1 DOTNET_NOLOGO=1 dotnet "${arguments[@]}" >"$work/log" 2>&1; then
  reason="$(grep -m1 -o 'error [A-Z]*[0-9]*: .*' "$work/log" || tail -n1 "$work/log")"
  fail "${reason% \[*}"
fi
[ -f "$folder/build/native/include/WebView2.h" ] || fail "the package has no build/native/include/WebView2.h"
echo "$folder"
