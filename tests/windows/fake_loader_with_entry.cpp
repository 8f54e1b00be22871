// A stand-in for the loader DLL in tests: it exports the environment entry point under the
// name the program looks up, and answers it as a loader does that finds no runtime.
#include <windows.h>

extern "C" __declspec(dllexport) HRESULT CreateCoreWebView2EnvironmentWithOptions(
    const wchar_t*, const wchar_t*, void*, void*) {
  return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
}
