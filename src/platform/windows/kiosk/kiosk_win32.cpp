// The ordinary run on Windows: the Shell for the kiosk window with two WebView2 views.
#include <windows.h>
#include <objbase.h>

#include <memory>
#include <utility>

#include "config/folders.h"
#include "events/bar_use.h"
#include "kiosk/run_kiosk.h"
#include "kiosk/start_state.h"
#include "main/kiosk.h"
#include "platform/windows/kiosk/event_loop.h"
#include "platform/windows/kiosk/kiosk_window.h"
#include "platform/windows/kiosk/view_host.h"
#include "platform/windows/kiosk/webview2.h"
#include "platform/windows/os/wide.h"

namespace qv {
namespace {

// What the Windows shell has made so far.
struct Made {
  // True only when COM was initialised here, so that close() balances it with exactly one
  // CoUninitialize.
  bool com = false;
  std::shared_ptr<win::EventQueue> queue;
  std::shared_ptr<win::KioskViews> views;
  win::WebView2Loader loader;

  // Releases in order: the views and the environment (nothing of the runtime is held past
  // here, whoever else holds the KioskViews), then the windows, the loader and COM.
  void close() {
    if (views) {
      // The views' own close runs while their operations, engine and windows still exist; only
      // then are these taken away.
      if (views->close) views->close();
      views->close = {};
      views->bar.operations = {};
      views->portal.operations = {};
      views->engine.reset();
      // The children go before the kiosk window that is their parent. A handle is null when
      // start-up failed before that child was made.
      for (HWND child : {views->portal.window, views->bar.window}) {
        if (child != nullptr) DestroyWindow(child);
      }
      if (views->window != nullptr) DestroyWindow(views->window);
      views.reset();
    }
    if (queue) {
      // The queue can outlive this call, as each EventProxy shares it, so its handlers are emptied
      // here.
      queue->window_moved = {};
      queue->window_activated = {};
    }
    win::unload_webview2_loader(loader);
    // From here on events posted through a remaining EventProxy are dropped, as no loop will take
    // them.
    if (queue) queue->core.ended = true;
    if (com) CoUninitialize();
    com = false;
  }
};

}  // namespace

std::string run_kiosk() {
  const std::string user = user_dir();
  AppState start = start_state(machine_dir(), user);

  Made made;
  // The WebView2 controls need a single-threaded apartment whose thread pumps messages. S_FALSE,
  // for COM already initialised on this thread, counts as success and needs its CoUninitialize
  // too.
  made.com = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
  win::use_per_monitor_dpi();
  made.queue = std::make_shared<win::EventQueue>();
  const win::EventProxy proxy(made.queue);

  Shell shell;
  shell.origin = std::string(windows_origin);
  // The Shell's functions capture this function's locals by reference, so none of them may be
  // called after run_kiosk has returned. This one has to succeed first: client_area and make_views
  // read made.views, which is null until then.
  shell.open_window = [&]() -> Result<void> {
    auto window = win::create_kiosk_window(*made.queue);
    if (!window) return fail(window.error());
    made.views = std::make_shared<win::KioskViews>();
    made.views->window = *window;
    return {};
  };
  shell.client_area = [&] { return win::client_area(made.views->window); };
  shell.make_views = [&](const std::shared_ptr<AppState>& app,
                         const ViewsStart& views) -> Result<void> {
    auto loader = win::load_webview2_loader(win::executable_folder());
    if (!loader) return fail("WebView2: " + loader.error());
    // Kept before the next step that can fail, so that close() has the loader to unload whichever
    // step that is.
    made.loader = *loader;
    const double scale = win::scale_factor(made.views->window);
    // Both slots have their child window before create_views is given them. A failure midway
    // leaves the first child in its slot, where close() finds it.
    for (auto [slot, place] : {std::pair{&made.views->bar, &views.bar},
                               std::pair{&made.views->portal, &views.portal}}) {
      auto child = win::create_view_window(made.views->window, place->bounds, scale);
      if (!child) return fail(child.error());
      slot->window = *child;
    }
    const auto settings = win::webview2_settings(user);
    // Captures copies, not references, so the function does not depend on this lambda's locals
    // when it is called.
    const auto make_environment = [loaded = made.loader, settings] {
      return win::create_environment(loaded, settings);
    };
    if (auto created = win::create_views(*made.views, views, make_environment, app, proxy);
        !created) {
      return fail("WebView2: " + created.error());
    }
    // The queue's handlers hold the views weakly: a strong pointer there would keep KioskViews
    // alive for as long as the queue has the handlers.
    const std::weak_ptr<win::KioskViews> weak = made.views;
    made.queue->window_moved = [weak] {
      if (const auto held = weak.lock()) {
        for (auto* slot : {&held->bar, &held->portal}) {
          // An operation can be empty, as it is once close() has cleared the slot, and calling an
          // empty std::function throws.
          if (slot->operations.window_moved) slot->operations.window_moved();
        }
      }
    };
    // The window activated again gives the keys to the portal, unless the invigilator is at
    // the bar.
    made.queue->window_activated = [weak, app] {
      const auto held = weak.lock();
      if (held && !bar_in_use(*app) && held->portal.operations.focus) held->portal.operations.focus();
    };
    return {};
  };
  shell.host = [&] { return win::make_host(made.views); };
  shell.run_loop = [&](const Stepper& stepper) { win::run_event_loop(*made.queue, stepper); };
  shell.close = [&] { made.close(); };

  if (auto ran = run_kiosk(shell, std::move(start)); !ran) return ran.error();
  // A return from this function therefore means failure, with its text. Success ends the process
  // here with code 0 and without destroying the locals, so whatever needs an orderly release has
  // to go through shell.close.
  ExitProcess(0);
}

void show_startup_failure(std::string_view text) {
  MessageBoxW(nullptr, win::to_utf16(text).c_str(), L"Quorvane Exam", MB_ICONERROR);
}

}  // namespace qv
