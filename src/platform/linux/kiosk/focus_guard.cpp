#include "platform/linux/kiosk/focus_guard.h"

#include <set>
#include <string>
#include <utility>

#include <webkit2/webkit2.h>

#include "embedded/tab_into_page_js.h"
#include "events/bar_use.h"
#include "platform/linux/kiosk/popup_place.h"

namespace qv::gtk {
namespace {

struct FocusGuard {
  GtkWidget* bar = nullptr;
  GtkWidget* portal = nullptr;
  std::shared_ptr<AppState> app;
  bool host_move = false;  // the host itself is moving the focus
  bool tab_pressed = false;  // the last key a person pressed in the window was Tab
  bool tab_move = false;     // the window is moving the focus on to the next control for it
  guint32 last_tab_time = 0;  // when that Tab was pressed
  WebKitWebView* entered = nullptr;  // the view that Tab has just led into
  guint16 taken_key = 0;             // the key the window took, until its release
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

// A view that Tab has led into goes on, at the next Tab, from its page's first control (at
// Shift+Tab from its last), as a browser's page does, rather than from the control it had the
// last time.
void enter_page(WebKitWebView* view, bool forward) {
  std::string script(embedded::tab_into_page_js());
  const std::string mark = "__FORWARD__";
  script.replace(script.find(mark), mark.size(), forward ? "true" : "false");
  webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()),
                                      "qvexam-own", nullptr, nullptr, nullptr, nullptr);
}

// After the window's focus widget changed: one inside the portal view that no person and not
// the host chose, while the bar is in use, gives the focus straight back to the bar.
void on_set_focus(GtkWindow*, GtkWidget* widget, gpointer data) {
  auto& guard = *static_cast<FocusGuard*>(data);
  guard.entered = guard.tab_move && WEBKIT_IS_WEB_VIEW(widget) ? WEBKIT_WEB_VIEW(widget) : nullptr;
  if (guard.host_move || guard.tab_move || !within(widget, guard.portal)) return;
  if (page_may_take_focus(*guard.app, View::Portal) || pressed_in(guard.portal)) return;
  gtk_widget_grab_focus(guard.bar);
}

// Tab past the last control of the bar (Shift+Tab past its first) goes on to the portal view,
// as between any two parts of a window: the view's page hands the focus back to the window,
// which moves it on. Only a person's Tab makes such a move; a page's own focus calls never pass
// through here, and any other key in between forgets the Tab. The page also leaves that Tab
// unhandled, and the view gives it back to the window a second time (the same event, with the
// same time), which would move the focus on once more: that second delivery goes no further.
gboolean on_key_press(GtkWidget*, GdkEventKey* event, gpointer data) {
  auto& guard = *static_cast<FocusGuard*>(data);
  const bool tab = event->keyval == GDK_KEY_Tab || event->keyval == GDK_KEY_ISO_Left_Tab ||
                   event->keyval == GDK_KEY_KP_Tab;
  if (tab && guard.last_tab_time == event->time) return TRUE;
  if (tab && guard.entered != nullptr) {
    enter_page(std::exchange(guard.entered, nullptr), (event->state & GDK_SHIFT_MASK) == 0 &&
                                                          event->keyval != GDK_KEY_ISO_Left_Tab);
    guard.taken_key = event->hardware_keycode;
    return TRUE;
  }
  guard.entered = nullptr;
  guard.tab_pressed = tab;
  guard.last_tab_time = tab ? event->time : 0;
  return FALSE;
}

// The release of a key the window took goes no further either: a view that saw only the
// release would take the next key for its release.
gboolean on_key_release(GtkWidget*, GdkEventKey* event, gpointer data) {
  auto& guard = *static_cast<FocusGuard*>(data);
  if (guard.taken_key == 0 || event->hardware_keycode != guard.taken_key) return FALSE;
  guard.taken_key = 0;
  return TRUE;
}

// A press in a view: its page goes on from where the press put it.
gboolean on_view_press(GtkWidget*, GdkEvent*, gpointer data) {
  static_cast<FocusGuard*>(data)->entered = nullptr;
  return FALSE;
}

gboolean on_focus(GtkWidget*, GtkDirectionType direction, gpointer data) {
  auto& guard = *static_cast<FocusGuard*>(data);
  const bool tab = direction == GTK_DIR_TAB_FORWARD || direction == GTK_DIR_TAB_BACKWARD;
  guard.tab_move = tab && std::exchange(guard.tab_pressed, false);
  return FALSE;
}

gboolean on_focus_done(GtkWidget*, GtkDirectionType, gpointer data) {
  static_cast<FocusGuard*>(data)->tab_move = false;
  return FALSE;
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
  // A popup window of the kiosk's window (a field's suggestions, a tooltip): inside the
  // portal view's area, never over the bar.
  if (GTK_IS_WINDOW(object) && gtk_window_get_window_type(GTK_WINDOW(object)) == GTK_WINDOW_POPUP &&
      object != G_OBJECT(gtk_widget_get_toplevel(guard.portal))) {
    keep_popup_window_inside(GTK_WINDOW(object), guard.portal);
    return TRUE;
  }
  if (!GTK_IS_POPOVER(object)) return TRUE;
  auto* popover = GTK_POPOVER(object);
  if (!within(gtk_popover_get_relative_to(popover), guard.portal)) return TRUE;
  // Whatever its size and its element's place, inside the portal view's area (the kiosk's own
  // list is placed so as it is made).
  if (g_object_get_data(object, "qv-own-list") == nullptr) keep_popover_inside(popover, guard.portal);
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
  g_signal_connect(window.window, "key-press-event", G_CALLBACK(on_key_press), guard);
  g_signal_connect(window.window, "key-release-event", G_CALLBACK(on_key_release), guard);
  g_signal_connect(window.window, "focus", G_CALLBACK(on_focus), guard);
  g_signal_connect_after(window.window, "focus", G_CALLBACK(on_focus_done), guard);
  for (GtkWidget* view : {bar, portal}) {
    g_signal_connect(view, "button-press-event", G_CALLBACK(on_view_press), guard);
    g_signal_connect(view, "touch-event", G_CALLBACK(on_view_press), guard);
  }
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
