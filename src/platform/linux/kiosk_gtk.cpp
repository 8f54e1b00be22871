// The ordinary run on Linux: GTK 3 window, two WebKitGTK views, the event loop.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdlib>
#include <memory>

#include "base/os.h"
#include "app/layout.h"
#include "config/folders.h"
#include "events/view_policy.h"
#include "kiosk/run_step.h"
#include "kiosk/start_state.h"
#include "main/kiosk.h"
#include "platform/linux/event_loop.h"
#include "platform/linux/kiosk_host.h"
#include "platform/linux/kiosk_window.h"
#include "platform/linux/view_handlers.h"
#include "platform/linux/web_profile.h"
#include "platform/linux/web_view.h"

namespace qv {
namespace {

// Set once open_display has succeeded and never cleared. show_startup_failure reads it to choose
// between a dialog and plain standard error.
bool display_open = false;

// What start-up has made so far, closed again when it fails.
struct Made {
  gtk::KioskWindow* window = nullptr;
  WebKitWebView* bar = nullptr;
  WebKitWebContext* context = nullptr;

  // Each pointer is cleared as it is handed over, so a second call cannot release the same object
  // twice. The window goes first, while this reference still holds the context its views were made
  // with.
  void close() {
    gtk::close_kiosk_window(std::exchange(window, nullptr));  // takes the views with it
    bar = nullptr;
    if (context != nullptr) g_object_unref(std::exchange(context, nullptr));
  }
};

std::string failed(Made& made, std::string message) {
  made.close();
  return message;
}

}  // namespace

// Comes back only when start-up fails, with the text to show; a run that got as far as the event
// loop leaves through std::exit. From the window on, each failure goes through failed(), which
// closes what exists by then.
std::string run_kiosk() {
  const bool automation = gtk::settle_inspector_environment();

  const std::string profile_dir = user_dir();
  auto app = std::make_shared<AppState>(start_state(machine_dir(), profile_dir));

  // The event loop belongs to the main thread.
  if (auto opened = gtk::open_display(); !opened) return opened.error();
  // From here on a failure can be shown in a dialog.
  display_open = true;
  auto loop = std::make_unique<gtk::EventLoop>();
  loop->now = [] { return Clock::now(); };

  Made made;
  auto window = gtk::create_kiosk_window(*loop);
  if (!window) return failed(made, window.error());
  made.window = *window;

  // One answer steers both the engine and the views: with software GL this is false, so
  // WEBKIT_DISABLE_DMABUF_RENDERER is set unless already present, and both views get the policy
  // that never uses hardware acceleration. It has to be settled before the context is made.
  const bool gl_compositing = !gtk::gl_is_software_only();
  gtk::settle_renderer_environment(!gl_compositing);
  auto context = gtk::create_web_context(profile_dir, app, automation);
  if (!context) return failed(made, context.error());
  made.context = *context;

  gtk::KioskViews views{.window = made.window};
  // Reads the client area afresh at each call, so the portal's place does not rest on the size the
  // window had when the bar was placed.
  const auto place = [&](View kind) {
    const Layout layout = layout_for(gtk::client_area(*made.window));
    return kind == View::Bar ? layout.bar : layout.portal;
  };

  const std::string origin(gtk::local_origin);
  auto bar = gtk::create_web_view({.kind = View::Bar, .context = made.context, .origin = origin,
                                   .automation = automation, .gl_compositing = gl_compositing},
                                  *loop, app);
  if (!bar) return failed(made, bar.error());
  views.bar = made.bar = *bar;
  gtk::place_child(*made.window, GTK_WIDGET(views.bar), place(View::Bar));
  gtk_widget_show(GTK_WIDGET(views.bar));
  // The handlers are used without a null check because create_web_view has just installed them on
  // this view.
  gtk::open_in_view(*gtk::view_handlers(views.bar), first_page(View::Bar, origin));

  auto portal = gtk::create_web_view({.kind = View::Portal, .context = made.context,
                                      .origin = origin, .automation = automation,
                                      .gl_compositing = gl_compositing},
                                     *loop, app);
  if (!portal) return failed(made, portal.error());
  views.portal = *portal;
  // on_automation_create_view looks the portal view up under this same key. The context holds a
  // bare pointer, not a reference.
  g_object_set_data(G_OBJECT(made.context), "qv-portal-view", views.portal);
  gtk::place_child(*made.window, GTK_WIDGET(views.portal), place(View::Portal));
  gtk_widget_show(GTK_WIDGET(views.portal));
  gtk::open_in_view(*gtk::view_handlers(views.portal), first_page(View::Portal, origin));

  // The host's functions keep a copy of `views`, so both views must be filled in by now.
  Host host = gtk::kiosk_host(views);
  app->last_held_scan = host.now();
  // Capturing by reference works because run_event_loop does not return until the run has ended,
  // and `host` and `app` live in this frame until then.
  gtk::run_event_loop(*loop, [&host, &app](const LoopEvent& event, LoopControl& control) {
    run_step(host, *app, event, control);
  });

  // The handler ended the run. Nothing is saved here: every change was saved when made.
  made.close();
  // std::exit does not destroy the locals of this function, which is why the window and the
  // context are closed by hand first.
  std::exit(0);
}

void show_startup_failure(std::string_view text) {
  if (!display_open) {
    os::write_stderr(text);
    os::write_stderr("\n");
    return;
  }
  const std::string message(text);
  // The text goes through "%s", so a percent sign in a message is shown as it is and not read as a
  // format.
  GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR,
                                             GTK_BUTTONS_OK, "%s", message.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), "Quorvane Exam");
  gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
  gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
}

}  // namespace qv
