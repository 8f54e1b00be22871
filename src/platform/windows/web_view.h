#pragma once
// One WebView2 view of the kiosk: its controller in a child window of the kiosk window, its
// settings, scripts and local pages, and the handlers that ask the core and post its events.
#include <windows.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/app_event.h"
#include "app/app_state.h"
#include "base/result.h"
#include "platform/windows/com_classes.h"
#include "platform/windows/event_loop.h"
#include "platform/windows/view_host.h"

namespace qv::win {

struct WebView2View {
  View kind = View::Bar;
  std::string origin;  // the local pages origin, http://qvexam.localhost
  std::shared_ptr<AppState> app;
  std::optional<EventProxy> proxy;
  HWND window = nullptr;  // the child window the view fills
  ComPtr<ICoreWebView2Environment> environment;
  ComPtr<ICoreWebView2Controller> controller;
  ComPtr<ICoreWebView2> webview;
  // The address the host is opening in the view, until the view shows a new document or that
  // load fails. Meanwhile the page being left starts no navigation of its own and its leave
  // confirmation is answered "leave".
  std::optional<std::string> host_navigation;
  // The addresses of the main frame's navigations under way, by navigation id.
  std::map<std::uint64_t, std::string> navigations;
  // Called when the browser process has ended: every view must be made again.
  std::function<void()> browser_exited;
  // Ends the view's controller (and with it a hung render process), makes a new one and opens
  // the address in it.
  std::function<void(const std::string& address)> restart;
};

// Gives a made controller its place, settings, scripts, local pages and handlers. A failure
// names the step and the HRESULT's text.
Result<void> set_up_view(WebView2View& view);

// Connects the handlers of the view's events (view_handlers.cpp).
Result<void> install_view_handlers(WebView2View& view);

// Answers every request of the view to the local pages origin, from every frame
// (web_resources.cpp).
Result<void> serve_local_pages(WebView2View& view);

// The host's navigation of the view to `address`: it goes on whatever the page being left does.
void open_in_view(WebView2View& view, std::string_view address);

// The view shows a document, or the host's load failed: the page's dialogs are the engine's
// again.
void end_host_navigation(WebView2View& view);

// What the event handler's Host does with the view.
WebViewOperations view_operations(const std::shared_ptr<WebView2View>& view);

// "{step}: {the HRESULT's text} (0x{code})".
std::string step_failure(std::string_view step, HRESULT result);

}  // namespace qv::win
