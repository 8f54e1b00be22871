#include "platform/windows/kiosk/webview2.h"

#include <algorithm>
#include <cwchar>
#include <optional>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "base/os.h"
#include "app/local_pages.h"
#include "events/bar_use.h"
#include "platform/windows/os/os_error.h"
#include "platform/windows/kiosk/web_view.h"
#include "platform/windows/os/wide.h"

namespace qv::win {

WebView2Settings webview2_settings(const std::string& user_dir) {
  WebView2Settings settings;
  settings.user_data_folder = to_utf16(os::join_path(user_dir, "WebView2"));
  settings.browser_arguments =
      L"--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection "
      L"--autoplay-policy=no-user-gesture-required";
  wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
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
    const DWORD code = GetLastError();
    unload_webview2_loader(loader);
    return fail("WebView2Loader.dll has no " + std::string(environment_entry_name) + ": " +
                os_error_text(code));
  }
  return loader;
}

void unload_webview2_loader(WebView2Loader& loader) {
  if (loader.module != nullptr) FreeLibrary(loader.module);
  loader = WebView2Loader{};
}

std::wstring executable_folder() {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD length =
        GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return L".";
    if (length < buffer.size()) {
      return to_utf16(os::parent_path(to_utf8(std::wstring_view(buffer.data(), length))));
    }
    buffer.resize(buffer.size() * 2);
  }
}

namespace {

// Waits for `done`, running the window messages through which WebView2 completes its calls.
// False when the program is asked to quit meanwhile.
bool wait_for(const std::shared_ptr<bool>& done) {
  MSG message;
  while (!*done) {
    if (GetMessageW(&message, nullptr, 0, 0) <= 0) return false;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return true;
}

Result<ComPtr<ICoreWebView2Controller>> create_controller(ICoreWebView2Environment* environment,
                                                          HWND window) {
  struct Outcome {
    HRESULT result = E_FAIL;
    ComPtr<ICoreWebView2Controller> controller;
  };
  auto done = std::make_shared<bool>(false);
  auto outcome = std::make_shared<Outcome>();
  const auto handler = make_callback<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
      [done, outcome](HRESULT result, ICoreWebView2Controller* controller) {
        outcome->result = result;
        outcome->controller = ComPtr<ICoreWebView2Controller>::share(controller);
        *done = true;
        return S_OK;
      });
  if (const HRESULT started = environment->CreateCoreWebView2Controller(window, handler.get());
      FAILED(started)) {
    return fail(step_failure("the view could not be created", started));
  }
  if (!wait_for(done)) return fail("the view could not be created: the program was ended");
  if (FAILED(outcome->result) || !outcome->controller) {
    return fail(step_failure("the view could not be created",
                             FAILED(outcome->result) ? outcome->result : E_POINTER));
  }
  return outcome->controller;
}

// The environment and the two views made in it.
struct Engine {
  EnvironmentMaker make_environment;
  ComPtr<ICoreWebView2Environment> environment;
  std::shared_ptr<WebView2View> bar;
  std::shared_ptr<WebView2View> portal;
  std::optional<EventProxy> proxy;
  // A message-only window: the views are made again from the main loop (a message to it),
  // never inside the runtime's callback that reports the browser process's end.
  HWND messages = nullptr;
  bool remaking = false;
  std::uint32_t failed_tries = 0;  // tries to make them again that failed, in a row
};

constexpr UINT remake_message = WM_APP + 0x60;
constexpr UINT_PTR retry_timer = 1;
constexpr wchar_t engine_window_class[] = L"QuorvaneExamViews";

void close_view(WebView2View& view) {
  // The requests that wait are refused: the documents that asked go with the view.
  refuse_waiting_media(view);
  if (view.controller) view.controller->Close();
  view.controller.reset();
  view.webview.reset();
  view.environment.reset();
  view.scripts_pending = 0;
  view.waiting_address.reset();
  close_view_dialog(view, false);
  view.navigations.clear();
  view.refused.clear();
  view.redirected.clear();
}

// A portal view made anew takes the keyboard focus, unless the invigilator is at the bar.
void give_portal_the_keys(WebView2View& view) {
  if (view.kind == View::Portal && view.controller && !bar_in_use(*view.app)) {
    view.controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
  }
}

// A new controller for the view in its window, set up as at the start.
Result<void> make_view(Engine& engine, WebView2View& view) {
  auto controller = create_controller(engine.environment.get(), view.window);
  if (!controller) return fail(controller.error());
  view.environment = engine.environment;
  view.controller = *controller;
  return set_up_view(view);
}

// The rest before the next try after `failed` tries in a row: half a second, twice as long
// each time, at most 10 s.
UINT remake_rest_ms(std::uint32_t failed) {
  UINT rest = 500;
  for (std::uint32_t i = 1; i < failed && rest < 10000; ++i) rest *= 2;
  return std::min<UINT>(rest, 10000);
}

// The browser process ended and took both views with it: a new environment (an update may have
// removed the runtime version the old one used) and new views, whose crash the core then
// answers by opening their pages again. A try that cannot make the environment or either view
// is made again after a rest, from a new environment, until both views stand.
void remake_views(Engine& engine) {
  if (engine.remaking) return;
  engine.remaking = true;
  KillTimer(engine.messages, retry_timer);
  close_view(*engine.bar);
  close_view(*engine.portal);
  engine.environment.reset();
  bool made = false;
  if (auto environment = engine.make_environment()) {
    engine.environment = *environment;
    made = true;
    for (const auto& view : {engine.bar, engine.portal}) made = make_view(engine, *view) && made;
  }
  if (made) {
    engine.failed_tries = 0;
    for (const auto& view : {engine.bar, engine.portal}) {
      if (engine.proxy) engine.proxy->post(ViewCrashed{view->kind});
      give_portal_the_keys(*view);
    }
  } else {
    engine.failed_tries += 1;
    SetTimer(engine.messages, retry_timer, remake_rest_ms(engine.failed_tries), nullptr);
  }
  engine.remaking = false;
}

LRESULT CALLBACK engine_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* engine = reinterpret_cast<Engine*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (engine != nullptr &&
      (message == remake_message || (message == WM_TIMER && wparam == retry_timer))) {
    remake_views(*engine);
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

HWND create_engine_window(Engine& engine) {
  static const bool registered = [] {
    WNDCLASSEXW type{};
    type.cbSize = sizeof(type);
    type.lpfnWndProc = engine_procedure;
    type.hInstance = GetModuleHandleW(nullptr);
    type.lpszClassName = engine_window_class;
    return RegisterClassExW(&type) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
  }();
  if (!registered) return nullptr;
  HWND window = CreateWindowExW(0, engine_window_class, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
  if (window != nullptr) SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&engine));
  return window;
}

// Ends the view's render process the only way WebView2 offers, with its controller, and opens
// the address in a new one.
void restart_view(Engine& engine, WebView2View& view, const std::string& address) {
  close_view(view);
  if (!make_view(engine, view)) return;
  open_in_view(view, address);
  give_portal_the_keys(view);
}

}  // namespace

void remove_webview2_overrides() {
  constexpr std::wstring_view prefix = L"WEBVIEW2_";
  std::vector<std::wstring> names;
  if (LPWCH block = GetEnvironmentStringsW()) {
    for (const wchar_t* entry = block; *entry != L'\0'; entry += wcslen(entry) + 1) {
      const std::wstring_view text(entry);
      // Names that start with '=' are the shell's per-drive folders.
      const std::size_t equals = text.find(L'=', 1);
      if (equals == std::wstring_view::npos || equals < prefix.size()) continue;
      if (_wcsnicmp(entry, prefix.data(), prefix.size()) == 0) names.emplace_back(text.substr(0, equals));
    }
    FreeEnvironmentStringsW(block);
  }
  for (const std::wstring& name : names) {
    SetEnvironmentVariableW(name.c_str(), nullptr);
    _wputenv_s(name.c_str(), L"");  // the C runtime's copy too
  }
}

Result<ComPtr<ICoreWebView2Environment>> create_environment(const WebView2Loader& loader,
                                                            const WebView2Settings& settings) {
  remove_webview2_overrides();
  using Entry = HRESULT(STDAPICALLTYPE*)(PCWSTR, PCWSTR, ICoreWebView2EnvironmentOptions*,
                                         ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*);
  const auto entry = reinterpret_cast<Entry>(reinterpret_cast<void*>(loader.create_environment));
  if (entry == nullptr) return fail("the environment could not be created: no loader");
  struct Outcome {
    HRESULT result = E_FAIL;
    ComPtr<ICoreWebView2Environment> environment;
  };
  auto done = std::make_shared<bool>(false);
  auto outcome = std::make_shared<Outcome>();
  const auto handler =
      make_callback<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
          [done, outcome](HRESULT result, ICoreWebView2Environment* environment) {
            outcome->result = result;
            outcome->environment = ComPtr<ICoreWebView2Environment>::share(environment);
            *done = true;
            return S_OK;
          });
  const auto options = ComPtr<ICoreWebView2EnvironmentOptions>::adopt(
      new EnvironmentOptions(settings.browser_arguments, settings.language));
  // The runtime installed on the computer (no folder of a fixed version), the kiosk's own
  // browsing profile.
  if (const HRESULT started =
          entry(nullptr, settings.user_data_folder.c_str(), options.get(), handler.get());
      FAILED(started)) {
    return fail(step_failure("the environment could not be created", started));
  }
  if (!wait_for(done)) return fail("the environment could not be created: the program was ended");
  if (FAILED(outcome->result) || !outcome->environment) {
    return fail(step_failure("the environment could not be created",
                             FAILED(outcome->result) ? outcome->result : E_POINTER));
  }
  return outcome->environment;
}

Result<void> create_views(KioskViews& views, const ViewsStart& start,
                          const EnvironmentMaker& make_environment,
                          std::shared_ptr<AppState> app, const EventProxy& proxy) {
  auto engine = std::make_shared<Engine>();
  engine->make_environment = make_environment;
  engine->proxy = proxy;
  engine->messages = create_engine_window(*engine);
  if (engine->messages == nullptr) {
    return fail(step_failure("the views' message window", HRESULT_FROM_WIN32(GetLastError())));
  }
  const auto drop_window = [&engine] {
    SetWindowLongPtrW(engine->messages, GWLP_USERDATA, 0);
    DestroyWindow(std::exchange(engine->messages, nullptr));
  };
  auto environment = make_environment();
  if (!environment) {
    drop_window();
    return fail(environment.error());
  }
  engine->environment = *environment;
  // The engine lives as long as the views' operations; its views reach it without owning it.
  std::weak_ptr<Engine> weak = engine;
  for (auto [slot, place, kind] : {std::tuple{&views.bar, &start.bar, View::Bar},
                                   std::tuple{&views.portal, &start.portal, View::Portal}}) {
    auto view = std::make_shared<WebView2View>();
    view->kind = kind;
    view->origin = std::string(windows_origin);
    view->app = app;
    view->proxy = proxy;
    view->window = slot->window;
    WebView2View* raw = view.get();
    // Only a message: the runtime delivers nothing more until this callback returns.
    view->browser_exited = [weak] {
      if (auto held = weak.lock()) PostMessageW(held->messages, remake_message, 0, 0);
    };
    if (kind == View::Portal) {
      view->focus_bar = [weak] {
        const auto held = weak.lock();
        if (held && held->bar && held->bar->controller) {
          held->bar->controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
        }
      };
    }
    (kind == View::Bar ? engine->bar : engine->portal) = view;
    if (auto made = make_view(*engine, *view); !made) {
      if (engine->bar) close_view(*engine->bar);
      if (engine->portal) close_view(*engine->portal);
      drop_window();
      return made;
    }
    slot->operations = view_operations(view);
    slot->operations.restart = [weak, raw](std::string_view address) {
      if (auto held = weak.lock()) restart_view(*held, *raw, std::string(address));
    };
    if (place->address) open_in_view(*view, *place->address);
  }
  // At start nothing is shown without every guard in place: the start fails instead.
  const auto settled = [&engine] {
    return engine->bar->scripts_pending <= 0 && engine->portal->scripts_pending <= 0;
  };
  MSG message;
  while (!settled() && GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  if (engine->bar->scripts_pending != 0 || engine->portal->scripts_pending != 0) {
    close_view(*engine->bar);
    close_view(*engine->portal);
    drop_window();
    return fail("the views could not be set up: a script or the file chooser interception was "
                "refused by the runtime");
  }
  // From now on a view whose setup fails is made again, with the other.
  for (const auto& view : {engine->bar, engine->portal}) view->setup_failed = view->browser_exited;
  views.close = [engine] {
    if (engine->messages != nullptr) {
      KillTimer(engine->messages, retry_timer);
      SetWindowLongPtrW(engine->messages, GWLP_USERDATA, 0);
      DestroyWindow(std::exchange(engine->messages, nullptr));
    }
    close_view(*engine->bar);
    close_view(*engine->portal);
    engine->environment.reset();
  };
  views.engine = engine;
  return {};
}

}  // namespace qv::win
