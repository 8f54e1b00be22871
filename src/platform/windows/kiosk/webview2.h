#pragma once
// The way to Microsoft Edge WebView2: its loader DLL, loaded at run time, and the settings of
// the one environment both views share.
#include <windows.h>

#include <memory>
#include <string>

#include "app/app_state.h"
#include "base/result.h"
#include "kiosk/run_kiosk.h"
#include "platform/windows/kiosk/com_classes.h"
#include "platform/windows/kiosk/event_loop.h"
#include "platform/windows/kiosk/view_host.h"

namespace qv::win {

inline constexpr wchar_t webview2_loader_name[] = L"WebView2Loader.dll";
inline constexpr char environment_entry_name[] = "CreateCoreWebView2EnvironmentWithOptions";

// The environment of both views.
struct WebView2Settings {
  std::wstring user_data_folder;   // "WebView2" inside user_dir
  std::wstring browser_arguments;  // the additional browser arguments
  std::wstring language;           // the user's default user-interface language, a locale name
};

WebView2Settings webview2_settings(const std::string& user_dir);

// The loaded loader DLL and its environment entry point, found by name.
struct WebView2Loader {
  HMODULE module = nullptr;
  FARPROC create_environment = nullptr;
};

// Loads WebView2Loader.dll from `folder` (the program's own folder: never from the search
// path) and looks up the entry point. A failure gives a description of it.
Result<WebView2Loader> load_webview2_loader(const std::wstring& folder);

void unload_webview2_loader(WebView2Loader& loader);

// The folder that holds the running executable.
std::wstring executable_folder();

// Makes an environment; a failure names the step and gives the HRESULT's text.
using EnvironmentMaker = std::function<Result<ComPtr<ICoreWebView2Environment>>()>;

// Removes every WEBVIEW2_* variable (in any letter case) from the process environment: the
// loader reads them (another runtime, another profile, remote debugging, extra browser
// arguments), and any user can set them for their own account. The school's policies in the
// registry are the place for such settings. create_environment calls it first.
void remove_webview2_overrides();

// The environment of the settings, through the loader's entry point. Waits for it, running
// the window messages meanwhile.
Result<ComPtr<ICoreWebView2Environment>> create_environment(const WebView2Loader& loader,
                                                            const WebView2Settings& settings);

// Creates the environment and both views in the view windows of `views` (bar first), with
// their handlers, and opens the first pages of `start`. When the browser process ends, the
// environment and both views are made again and each view's crash is posted, so that the
// core opens their pages again. A failure gives the web view layer's description of it.
Result<void> create_views(KioskViews& views, const ViewsStart& start,
                          const EnvironmentMaker& make_environment,
                          std::shared_ptr<AppState> app, const EventProxy& proxy);

}  // namespace qv::win
