/*
 * Moves strings across the COM boundary and answers the environment options' getters and setters.
 * Each string getter hands out a fresh copy that the caller frees, so the members stay owned by
 * the object. The string setters copy their input and store null as empty text.
 */
#include "platform/windows/kiosk/com_classes.h"

#include <cstring>

#include "platform/windows/os/wide.h"

namespace qv::win {

LPWSTR co_task_string(const std::wstring& text) {
  // The terminator is counted too: "ab" takes 3 characters, 6 bytes with Windows' 2-byte wchar_t.
  const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
  if (copy != nullptr) std::memcpy(copy, text.c_str(), bytes);
  return copy;
}

// Takes ownership: the pointer must come from the COM task allocator and is dead after the call.
std::string take_string(LPWSTR text) {
  if (text == nullptr) return {};
  std::string utf8 = to_utf8(text);
  CoTaskMemFree(text);
  return utf8;
}

namespace {

HRESULT hand_out(const std::wstring& text, LPWSTR* value) {
  if (value == nullptr) return E_POINTER;
  *value = co_task_string(text);
  // Empty text still allocates its terminator, so null here means only that the allocation failed.
  return *value != nullptr ? S_OK : E_OUTOFMEMORY;
}

}  // namespace

EnvironmentOptions::EnvironmentOptions(std::wstring browser_arguments, std::wstring language)
    : browser_arguments_(std::move(browser_arguments)),
      language_(std::move(language)),
      target_version_(QV_WEBVIEW2_TARGET_VERSION) {}

HRESULT EnvironmentOptions::get_AdditionalBrowserArguments(LPWSTR* value) {
  return hand_out(browser_arguments_, value);
}
HRESULT EnvironmentOptions::put_AdditionalBrowserArguments(LPCWSTR value) {
  browser_arguments_ = value != nullptr ? value : L"";
  return S_OK;
}
HRESULT EnvironmentOptions::get_Language(LPWSTR* value) { return hand_out(language_, value); }
HRESULT EnvironmentOptions::put_Language(LPCWSTR value) {
  language_ = value != nullptr ? value : L"";
  return S_OK;
}
// The runtime version the SDK was made for: the loader refuses older runtimes.
HRESULT EnvironmentOptions::get_TargetCompatibleBrowserVersion(LPWSTR* value) {
  return hand_out(target_version_, value);
}
HRESULT EnvironmentOptions::put_TargetCompatibleBrowserVersion(LPCWSTR value) {
  target_version_ = value != nullptr ? value : L"";
  return S_OK;
}
// Never the signed-in Windows account: an exam computer signs nobody in to the portal.
HRESULT EnvironmentOptions::get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* value) {
  if (value == nullptr) return E_POINTER;
  *value = FALSE;
  return S_OK;
}
// Reports success but stores nothing, so the getter still answers FALSE after a caller sets TRUE.
HRESULT EnvironmentOptions::put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL) { return S_OK; }

}  // namespace qv::win
