// The ordinary run on Windows: the kiosk window, the WebView2 views and the event loop.
#include <windows.h>
#include <objbase.h>

#include <memory>
#include <utility>

#include "config/folders.h"
#include "kiosk/run_step.h"
#include "kiosk/start_state.h"
#include "main/kiosk.h"
#include "platform/windows/event_loop.h"
#include "platform/windows/kiosk_window.h"
#include "platform/windows/view_host.h"
#include "platform/windows/webview2.h"
#include "platform/windows/wide.h"

namespace qv {
namespace {

// What start-up has made so far, closed in reverse order when start-up fails.
struct Startup {
  // True only when CoInitializeEx succeeded, S_FALSE included: each successful call needs its own
  // CoUninitialize, and a failed one must get none.
  bool com = false;
  std::shared_ptr<win::EventQueue> queue;
  std::shared_ptr<win::KioskViews> views;
  win::WebView2Loader loader;

  // Whatever start-up had not reached yet is null or false here and is skipped, so any step may
  // call this. The message comes back unchanged, which lets a failing step close and report in one
  // return.
  std::string close(std::string message) {
    if (views) {
      // Destroying a window destroys its children too, so the child handles are used up before the
      // parent goes.
      for (HWND child : {views->portal.window, views->bar.window}) {
        if (child != nullptr) DestroyWindow(child);
      }
      if (views->window != nullptr) DestroyWindow(views->window);
      views.reset();
    }
    win::unload_webview2_loader(loader);
    if (queue) queue->ended = true;
    if (com) CoUninitialize();
    return message;
  }
};

}  // namespace

// Returns only when start-up fails, with the text that describes it; a run that gets through the
// event loop ends in ExitProcess.
std::string run_kiosk() {
  const std::string user = user_dir();
  auto app = std::make_shared<AppState>(start_state(machine_dir(), user));

  Startup startup;
  // WebView2 needs a single-threaded apartment whose thread runs a message loop.
  startup.com = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
  // DPI awareness has to be set before the first window is created.
  win::use_per_monitor_dpi();
  startup.queue = std::make_shared<win::EventQueue>();
  const win::EventProxy proxy(startup.queue);

  auto window = win::create_kiosk_window(*startup.queue);
  if (!window) return startup.close(window.error());
  startup.views = std::make_shared<win::KioskViews>();
  startup.views->window = *window;

  const win::WebView2Settings settings = win::webview2_settings(user);
  auto loader = win::load_webview2_loader(win::executable_folder());
  if (!loader) return startup.close("WebView2: " + loader.error());
  // The loader struct has no destructor, so the DLL stays loaded until close unloads it through
  // this copy.
  startup.loader = *loader;
  if (auto made = win::create_views(*startup.views, startup.loader, settings, app, proxy); !made) {
    return startup.close("WebView2: " + made.error());
  }

  Host host = win::make_host(startup.views);
  app->last_held_scan = host.now();
  win::run_event_loop(*startup.queue, [&host, &app](const LoopEvent& event, LoopControl& control) {
    run_step(host, *app, event, control);
  });
  // The handler ended the loop. Every change was saved when it was made.
  startup.close("");
  // Ends the process here without unwinding, so the destructors of host, app and the other locals
  // do not run.
  ExitProcess(0);
}

void show_startup_failure(std::string_view text) {
  MessageBoxW(nullptr, win::to_utf16(text).c_str(), L"Quorvane Exam", MB_ICONERROR);
}

}  // namespace qv
