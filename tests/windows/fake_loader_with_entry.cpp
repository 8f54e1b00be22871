// A stand-in for the loader DLL in tests: it exports the environment entry point under the
// name the program looks up, and answers it as a loader does that finds no runtime; with a
// WEBVIEW2_ variable still in the environment it answers "access denied" instead, as a sign.
#include <windows.h>

#include <initializer_list>

extern "C" __declspec(dllexport) HRESULT CreateCoreWebView2EnvironmentWithOptions(
    const wchar_t*, const wchar_t*, void*, void*) {
  for (const wchar_t* name :
       {L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", L"WEBVIEW2_USER_DATA_FOLDER",
        L"WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS", L"WEBVIEW2_RELEASE_CHANNELS",
        L"WEBVIEW2_PIPE_FOR_SCRIPT_DEBUGGER", L"WEBVIEW2_RELEASE_CHANNEL_PREFERENCE"}) {
    if (GetEnvironmentVariableW(name, nullptr, 0) != 0) return E_ACCESSDENIED;
  }
  return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
}
