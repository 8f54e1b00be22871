// A stand-in for the loader DLL in tests: it exports the environment entry point under the
// name the program looks up, and answers it as a loader does that finds no runtime; with a
// WEBVIEW2_ variable still in the environment it answers "access denied" instead, as a sign.
// With QV_FAKE_LOADER_LATER set it answers as the runtime answers a creation it has started:
// the call succeeds and its completion handler has the outcome later, through the thread's
// window messages, never inside the call.
#include <windows.h>

#include <WebView2.h>

#include <initializer_list>

namespace {

constexpr UINT answer_message = WM_APP + 0x71;
constexpr wchar_t answer_class[] = L"QuorvaneExamFakeLoader";

// This DLL's own module: its window class goes with it when the test unloads it.
HINSTANCE own_module() {
  HMODULE module = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                         GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&own_module), &module);
  return module;
}

LRESULT CALLBACK answer_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message != answer_message) return DefWindowProcW(window, message, wparam, lparam);
  auto* handler =
      reinterpret_cast<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*>(lparam);
  handler->Invoke(static_cast<HRESULT>(wparam), nullptr);
  handler->Release();
  DestroyWindow(window);
  UnregisterClassW(answer_class, own_module());
  return 0;
}

void answer_later(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler,
                  HRESULT result) {
  WNDCLASSEXW type{};
  type.cbSize = sizeof(type);
  type.lpfnWndProc = answer_procedure;
  type.hInstance = own_module();
  type.lpszClassName = answer_class;
  RegisterClassExW(&type);
  const HWND window = CreateWindowExW(0, type.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                      nullptr, type.hInstance, nullptr);
  handler->AddRef();
  PostMessageW(window, answer_message, static_cast<WPARAM>(result),
               reinterpret_cast<LPARAM>(handler));
}

}  // namespace

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE CreateCoreWebView2EnvironmentWithOptions(
    PCWSTR, PCWSTR, ICoreWebView2EnvironmentOptions*,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  HRESULT result = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  for (const wchar_t* name :
       {L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", L"WEBVIEW2_USER_DATA_FOLDER",
        L"WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS", L"WEBVIEW2_RELEASE_CHANNELS",
        L"WEBVIEW2_PIPE_FOR_SCRIPT_DEBUGGER", L"WEBVIEW2_RELEASE_CHANNEL_PREFERENCE"}) {
    if (GetEnvironmentVariableW(name, nullptr, 0) != 0) result = E_ACCESSDENIED;
  }
  if (GetEnvironmentVariableW(L"QV_FAKE_LOADER_LATER", nullptr, 0) == 0) return result;
  answer_later(handler, result);
  return S_OK;
}
