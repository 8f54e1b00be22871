#include "platform/linux/kiosk/focus_guard.h"

#include <set>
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

// Popovers the engine shows over the portal view (its date and time pickers; the toolkit's
// emoji chooser) are modal: they grab the pointer and the keyboard, and the first click on the
// bar only closes them. Each is made non-modal as it appears (and closed at once while the bar
// is in use); the bar's taking the focus closes it (close_engine_popovers).
std::set<GtkPopover*>& engine_popovers() {
  static std::set<GtkPopover*> shown;
  return shown;
}

gboolean on_widget_mapped(GSignalInvocationHint*, guint, const GValue* values, gpointer data) {
  auto& guard = *static_cast<FocusGuard*>(data);
  GObject* object = static_cast<GObject*>(g_value_get_object(&values[0]));
  if (!GTK_IS_POPOVER(object)) return TRUE;
  auto* popover = GTK_POPOVER(object);
  if (!within(gtk_popover_get_relative_to(popover), guard.portal)) return TRUE;
  // The kiosk's own <select> list is non-modal already (option_menu.cpp), and is left alone:
  // a change of modality gives the focus back to the widget that had it before.
  if (gtk_popover_get_modal(popover)) gtk_popover_set_modal(popover, FALSE);
  if (engine_popovers().insert(popover).second) {
    g_object_weak_ref(object, [](gpointer, GObject* gone) {
      engine_popovers().erase(reinterpret_cast<GtkPopover*>(gone));
    }, nullptr);
  }
  if (!page_may_take_focus(*guard.app, View::Portal)) gtk_popover_popdown(popover);
  return TRUE;  // the hook stays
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
  g_signal_add_emission_hook(g_signal_lookup("map", GTK_TYPE_WIDGET), 0, on_widget_mapped, guard,
                             nullptr);
}

void close_engine_popovers(GtkWidget* view) {
  const std::set<GtkPopover*> shown = engine_popovers();
  for (GtkPopover* popover : shown) {
    if (within(gtk_popover_get_relative_to(popover), view)) gtk_popover_popdown(popover);
  }
}

void move_focus(KioskWindow* window, GtkWidget* view) {
  FocusGuard* guard = window != nullptr ? guard_of(window) : nullptr;
  if (guard != nullptr) guard->host_move = true;
  gtk_widget_grab_focus(view);
  if (guard != nullptr) guard->host_move = false;
}

}  // namespace qv::gtk
