// The ordinary run on Linux: the Shell for a GTK 3 window with two WebKitGTK views.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <utility>

#include "base/os.h"
#include "config/folders.h"
#include "kiosk/run_kiosk.h"
#include "kiosk/start_state.h"
#include "main/kiosk.h"
#include "platform/linux/kiosk/event_loop.h"
#include "platform/linux/kiosk/focus_guard.h"
#include "platform/linux/kiosk/kiosk_host.h"
#include "platform/linux/kiosk/kiosk_sound.h"
#include "platform/linux/kiosk/kiosk_window.h"
#include "platform/linux/kiosk/screen_reader.h"
#include "platform/linux/kiosk/memory_watch.h"
#include "platform/linux/kiosk/request_hash.h"
#include "platform/linux/kiosk/view_handlers.h"
#include "platform/linux/kiosk/web_profile.h"
#include "platform/linux/kiosk/web_view.h"

namespace qv {
namespace {

bool display_open = false;

// What the Linux shell has made so far.
struct Made {
  std::unique_ptr<gtk::EventLoop> loop;
  gtk::KioskViews views;
  WebKitWebContext* context = nullptr;

  void close() {
    gtk::end_screen_reader();
    gtk::close_kiosk_window(std::exchange(views.window, nullptr));  // takes the views with it
    views.bar = views.portal = nullptr;
    if (context != nullptr) g_object_unref(std::exchange(context, nullptr));
  }
};

// The end-to-end tests record from the engine's made-up devices: QV_MOCK_CAPTURE=1, taken only
// with the tests' own switch QV_TEST_AUTOMATION=1 (which the exam session removes). A view
// driven by WebDriver never asks the kiosk about devices (the engine's automation session
// answers), so the consent tests run the kiosk with the switch and without a driver.
bool mock_capture_asked() {
  const char* test_switch = g_getenv("QV_TEST_AUTOMATION");
  const char* value = g_getenv("QV_MOCK_CAPTURE");
  return test_switch != nullptr && std::string_view(test_switch) == "1" && value != nullptr &&
         std::string_view(value) == "1";
}

// Makes one view of the context in the window at its place and opens its first page, if given.
Result<WebKitWebView*> make_view(Made& made, View kind, const ViewStart& start,
                                 const std::shared_ptr<AppState>& app, bool automation,
                                 bool gl_compositing) {
  auto view = gtk::create_web_view({.kind = kind, .context = made.context,
                                    .origin = std::string(gtk::local_origin),
                                    .automation = automation, .gl_compositing = gl_compositing,
                                    .mock_capture = mock_capture_asked()},
                                   *made.loop, app);
  if (!view) return view;
  gtk::place_child(*made.views.window, GTK_WIDGET(*view), start.bounds);
  gtk_widget_show(GTK_WIDGET(*view));
  if (start.address) gtk::open_in_view(*gtk::view_handlers(*view), *start.address);
  return view;
}

}  // namespace

std::string run_kiosk() {
  const bool automation = gtk::settle_inspector_environment();
  const std::string profile_dir = user_dir();
  AppState start = start_state(machine_dir(), profile_dir);

  Made made;
  Shell shell;
  shell.origin = std::string(gtk::local_origin);
  shell.open_window = [&]() -> Result<void> {
    // The event loop belongs to the main thread.
    if (auto opened = gtk::open_display(); !opened) return opened;
    display_open = true;
    made.loop = std::make_unique<gtk::EventLoop>();
    made.loop->now = [] { return Clock::now(); };
    auto window = gtk::create_kiosk_window(*made.loop);
    if (!window) return fail(window.error());
    made.views.window = *window;
    return {};
  };
  shell.client_area = [&] { return gtk::client_area(*made.views.window); };
  shell.make_views = [&](const std::shared_ptr<AppState>& app,
                         const ViewsStart& views) -> Result<void> {
    const bool gl_compositing = !gtk::gl_is_software_only();
    gtk::settle_renderer_environment(!gl_compositing);
    gtk::tag_kiosk_sound();
    auto context = gtk::create_web_context(profile_dir, app, automation);
    if (!context) return fail(context.error());
    made.context = *context;
    if (auto signing = gtk::sign_portal_requests(made.context, app); !signing) {
      return fail(signing.error());
    }
    gtk::watch_web_process_memory();

    auto bar = make_view(made, View::Bar, views.bar, app, automation, gl_compositing);
    if (!bar) return fail(bar.error());
    made.views.bar = *bar;
    auto portal = make_view(made, View::Portal, views.portal, app, automation, gl_compositing);
    if (!portal) return fail(portal.error());
    made.views.portal = *portal;
    made.views.window->app = app;
    gtk::guard_focus(*made.views.window, GTK_WIDGET(*bar), GTK_WIDGET(*portal), app);
    g_object_set_data(G_OBJECT(made.context), "qv-portal-view", made.views.portal);
    return {};
  };
  shell.host = [&] {
    Host host = gtk::kiosk_host(made.views);
    host.set_screen_reader = [folder = profile_dir + "/screen-reader"](bool on) {
      gtk::set_screen_reader(on, folder);
    };
    return host;
  };
  shell.run_loop = [&](const Stepper& stepper) { gtk::run_event_loop(*made.loop, stepper); };
  shell.close = [&] { made.close(); };

  if (auto ran = run_kiosk(shell, std::move(start)); !ran) return ran.error();
  std::exit(0);
}

void show_startup_failure(std::string_view text) {
  if (!display_open) {
    os::write_stderr(text);
    os::write_stderr("\n");
    return;
  }
  const std::string message(text);
  GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR,
                                             GTK_BUTTONS_OK, "%s", message.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), "Quorvane Exam");
  gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
  gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
}

}  // namespace qv
