#include "platform/linux/focus_guard.h"

#include <utility>

#include "events/bar_use.h"

namespace qv::gtk {
namespace {

struct FocusGuard {
  GtkWidget* bar = nullptr;
  GtkWidget* portal = nullptr;
  std::shared_ptr<AppState> app;
  bool host_move = false;  // the host itself is moving the focus
};

bool within(GtkWidget* widget, GtkWidget* view) {
  return widget != nullptr && (widget == view || gtk_widget_is_ancestor(widget, view));
}

// The event being handled is a person's press (a button or a touch) in the view: a page cannot
// make one.
bool pressed_in(GtkWidget* view) {
  GdkEvent* event = gtk_get_current_event();
  if (event == nullptr) return false;
  const GdkEventType type = event->type;
  const bool press = type == GDK_BUTTON_PRESS || type == GDK_2BUTTON_PRESS ||
                     type == GDK_3BUTTON_PRESS || type == GDK_TOUCH_BEGIN;
  const bool here = press && within(gtk_get_event_widget(event), view);
  gdk_event_free(event);
  return here;
}

// After the window's focus widget changed: one inside the portal view that no person and not
// the host chose, while the bar is in use, gives the focus straight back to the bar.
void on_set_focus(GtkWindow*, GtkWidget* widget, gpointer data) {
  auto& guard = *static_cast<FocusGuard*>(data);
  if (guard.host_move || !within(widget, guard.portal)) return;
  if (page_may_take_focus(*guard.app, View::Portal) || pressed_in(guard.portal)) return;
  gtk_widget_grab_focus(guard.bar);
}

FocusGuard* guard_of(KioskWindow* window) {
  return static_cast<FocusGuard*>(g_object_get_data(G_OBJECT(window->window), "qv-focus-guard"));
}

}  // namespace

void guard_focus(KioskWindow& window, GtkWidget* bar, GtkWidget* portal,
                 std::shared_ptr<AppState> app) {
  auto* guard = new FocusGuard{bar, portal, std::move(app)};
  g_object_set_data_full(G_OBJECT(window.window), "qv-focus-guard", guard,
                         [](gpointer p) { delete static_cast<FocusGuard*>(p); });
  g_signal_connect_after(window.window, "set-focus", G_CALLBACK(on_set_focus), guard);
}

void move_focus(KioskWindow* window, GtkWidget* view) {
  FocusGuard* guard = window != nullptr ? guard_of(window) : nullptr;
  if (guard != nullptr) guard->host_move = true;
  gtk_widget_grab_focus(view);
  if (guard != nullptr) guard->host_move = false;
}

}  // namespace qv::gtk
