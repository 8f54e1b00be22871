/*
 * Gathers what WebView2 needs before a view can exist: the settings, the loader DLL with its entry
 * point, and the folder the program runs from. A loader that was loaded successfully holds its
 * module until unload_webview2_loader is called, and its entry point is valid only that long.
 * Paths pass through UTF-8 because the shared path functions work on it.
 */
#include "platform/windows/webview2.h"

#include <vector>

#include "base/os.h"
#include "platform/windows/os_error.h"
#include "platform/windows/wide.h"

namespace qv::win {

WebView2Settings webview2_settings(const std::string& user_dir) {
  WebView2Settings settings;
  settings.user_data_folder = to_utf16(os::join_path(user_dir, "WebView2"));
  settings.browser_arguments =
      L"--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection "
      L"--autoplay-policy=no-user-gesture-required";
  wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
  // When the user's display language has no locale name, settings.language keeps its default.
  if (LCIDToLocaleName(MAKELCID(GetUserDefaultUILanguage(), SORT_DEFAULT), name,
                       LOCALE_NAME_MAX_LENGTH, 0) > 0) {
    settings.language = name;
  }
  return settings;
}

Result<WebView2Loader> load_webview2_loader(const std::wstring& folder) {
  const std::wstring path = to_utf16(os::join_path(to_utf8(folder), to_utf8(webview2_loader_name)));
  WebView2Loader loader;
  loader.module = LoadLibraryW(path.c_str());
  if (loader.module == nullptr) {
    return fail("WebView2Loader.dll could not be loaded: " + os_error_text(GetLastError()));
  }
  loader.create_environment = GetProcAddress(loader.module, environment_entry_name);
  if (loader.create_environment == nullptr) {
    // Read before the unload, which may overwrite the last error.
    const DWORD code = GetLastError();
    unload_webview2_loader(loader);
    return fail("WebView2Loader.dll has no " + std::string(environment_entry_name) + ": " +
                os_error_text(code));
  }
  return loader;
}

void unload_webview2_loader(WebView2Loader& loader) {
  if (loader.module != nullptr) FreeLibrary(loader.module);
  // Clearing both fields makes a second call do nothing and leaves no pointer into the freed
  // module.
  loader = WebView2Loader{};
}

std::wstring executable_folder() {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD length =
        GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return L".";
    // A path that does not fit is cut and the full buffer size returned, so only a smaller length
    // proves it complete. The buffer grows from 260 to 520, then 1040 characters.
    if (length < buffer.size()) {
      return to_utf16(os::parent_path(to_utf8(std::wstring_view(buffer.data(), length))));
    }
    buffer.resize(buffer.size() * 2);
  }
}

Result<void> create_views(KioskViews&, const ViewsStart&, const WebView2Loader&,
                          const WebView2Settings&, std::shared_ptr<AppState>,
                          const EventProxy&) {
  // The environment, the controllers and their handlers are reached through the WebView2
  // COM interfaces, which this program is not yet built against.
  return fail("this build cannot create the WebView2 environment (it was made without the "
              "WebView2 SDK)");
}

}  // namespace qv::win
