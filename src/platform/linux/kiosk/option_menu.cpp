// <select> lists of the portal view. The engine's own list is a menu that grabs the pointer and
// the keyboard: the first click on the bar only closes it, and near the top of the view it
// opens over the bar. The kiosk shows the list itself instead, in a popover that stays inside
// the view and takes no grab, and closes it when the bar takes the focus.
#include <algorithm>

#include "events/bar_use.h"
#include "platform/linux/kiosk/popup_place.h"
#include "platform/linux/kiosk/view_handlers.h"

namespace qv::gtk {
namespace {

constexpr const char* open_menu_key = "qv-option-menu";
constexpr const char* index_key = "qv-option-index";
constexpr int least_list_height = 48;

struct OpenMenu {
  WebKitOptionMenu* menu = nullptr;
  GtkWidget* popover = nullptr;
  GtkWidget* list = nullptr;
  bool answered = false;  // the engine knows the list is closed
};

OpenMenu* open_menu(WebKitWebView* view) {
  return static_cast<OpenMenu*>(g_object_get_data(G_OBJECT(view), open_menu_key));
}

// Ends the list: the engine is told (once) and the popover goes.
void end_menu(WebKitWebView* view) {
  OpenMenu* open = open_menu(view);
  if (open == nullptr) return;
  g_object_steal_data(G_OBJECT(view), open_menu_key);
  g_signal_handlers_disconnect_by_data(open->menu, view);
  g_signal_handlers_disconnect_by_data(open->popover, view);
  if (!open->answered) webkit_option_menu_close(open->menu);
  gtk_widget_destroy(open->popover);
  g_object_unref(open->menu);
  delete open;
}

// Only a click or Enter chooses: moving through the list changes nothing in the page, so that
// Escape leaves the element as it was.
void on_row_activated(GtkListBox*, GtkListBoxRow* row, gpointer data) {
  auto* view = static_cast<WebKitWebView*>(data);
  OpenMenu* open = open_menu(view);
  if (open == nullptr) return;
  webkit_option_menu_activate_item(
      open->menu, static_cast<guint>(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(row), index_key))));
  end_menu(view);
}

void on_popover_closed(GtkPopover*, gpointer data) { end_menu(static_cast<WebKitWebView*>(data)); }

// Escape closes the list, as the engine's own list does.
gboolean on_popover_key(GtkWidget*, GdkEventKey* event, gpointer data) {
  if (event->keyval != GDK_KEY_Escape) return FALSE;
  end_menu(static_cast<WebKitWebView*>(data));
  return TRUE;
}

// The next row of the list that can be chosen, `step` rows on from the selected one.
GtkListBoxRow* row_after(GtkListBox* list, int step) {
  GtkListBoxRow* selected = gtk_list_box_get_selected_row(list);
  int index = selected != nullptr ? gtk_list_box_row_get_index(selected) : (step > 0 ? -1 : 0);
  for (;;) {
    index += step;
    GtkListBoxRow* row = gtk_list_box_get_row_at_index(list, index);
    if (row == nullptr) return nullptr;
    if (gtk_list_box_row_get_selectable(row) && gtk_widget_get_sensitive(GTK_WIDGET(row))) return row;
  }
}

// Keys that reach the view while its list shows (the list may not hold the focus) work the
// list, as they would in it: the arrows move, Enter and Space choose, Escape closes.
gboolean on_view_key(GtkWidget* widget, GdkEventKey* event, gpointer) {
  auto* view = WEBKIT_WEB_VIEW(widget);
  OpenMenu* open = open_menu(view);
  if (open == nullptr) return FALSE;
  auto* list = GTK_LIST_BOX(open->list);
  switch (event->keyval) {
    case GDK_KEY_Down:
    case GDK_KEY_KP_Down:
    case GDK_KEY_Up:
    case GDK_KEY_KP_Up: {
      const bool down = event->keyval == GDK_KEY_Down || event->keyval == GDK_KEY_KP_Down;
      if (GtkListBoxRow* row = row_after(list, down ? 1 : -1)) {
        gtk_list_box_select_row(list, row);
        gtk_widget_grab_focus(GTK_WIDGET(row));
      }
      return TRUE;
    }
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_space:
      if (GtkListBoxRow* row = gtk_list_box_get_selected_row(list)) {
        g_signal_emit_by_name(list, "row-activated", row);
      } else {
        end_menu(view);
      }
      return TRUE;
    case GDK_KEY_Escape:
      end_menu(view);
      return TRUE;
    default:
      return TRUE;  // nothing else reaches the page while its list shows
  }
}

// The engine closes the list itself (the page went away, the element was removed).
void on_engine_close(WebKitOptionMenu*, gpointer data) {
  auto* view = static_cast<WebKitWebView*>(data);
  if (OpenMenu* open = open_menu(view)) open->answered = true;
  end_menu(view);
}

GtkWidget* item_row(WebKitOptionMenuItem* item, guint index) {
  GtkWidget* label = gtk_label_new(webkit_option_menu_item_get_label(item));
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_END);
  gtk_label_set_width_chars(GTK_LABEL(label), 8);
  gtk_widget_set_margin_start(label, webkit_option_menu_item_is_group_child(item) ? 20 : 8);
  gtk_widget_set_margin_end(label, 8);
  gtk_widget_set_margin_top(label, 4);
  gtk_widget_set_margin_bottom(label, 4);
  GtkWidget* row = gtk_list_box_row_new();
  gtk_container_add(GTK_CONTAINER(row), label);
  g_object_set_data(G_OBJECT(row), index_key, GINT_TO_POINTER(static_cast<gint>(index)));
  if (webkit_option_menu_item_is_group_label(item)) {
    PangoAttrList* bold = pango_attr_list_new();
    pango_attr_list_insert(bold, pango_attr_weight_new(PANGO_WEIGHT_BOLD));
    gtk_label_set_attributes(GTK_LABEL(label), bold);
    pango_attr_list_unref(bold);
    gtk_list_box_row_set_activatable(GTK_LIST_BOX_ROW(row), FALSE);
    gtk_list_box_row_set_selectable(GTK_LIST_BOX_ROW(row), FALSE);
  } else if (!webkit_option_menu_item_is_enabled(item)) {
    gtk_widget_set_sensitive(row, FALSE);
  }
  return row;
}

gboolean on_show_option_menu(WebKitWebView* view, WebKitOptionMenu* menu, GdkEvent*,
                             GdkRectangle* rectangle, gpointer data) {
  const auto& handlers = *static_cast<ViewHandlers*>(data);
  end_menu(view);
  // A list would take the keys from the invigilator at the bar.
  if (!page_may_take_focus(*handlers.app, handlers.kind)) {
    webkit_option_menu_close(menu);
    return TRUE;
  }
  GtkWidget* list = gtk_list_box_new();
  gtk_list_box_set_selection_mode(GTK_LIST_BOX(list), GTK_SELECTION_BROWSE);
  GtkListBoxRow* selected = nullptr;
  const guint count = webkit_option_menu_get_n_items(menu);
  for (guint i = 0; i < count; ++i) {
    WebKitOptionMenuItem* item = webkit_option_menu_get_item(menu, i);
    GtkWidget* row = item_row(item, i);
    gtk_container_add(GTK_CONTAINER(list), row);
    if (webkit_option_menu_item_is_selected(item)) selected = GTK_LIST_BOX_ROW(row);
  }
  if (selected != nullptr) gtk_list_box_select_row(GTK_LIST_BOX(list), selected);

  // The side of the element with room, else from the top of the view's area downwards, and
  // no more than the room there: the list never reaches past the view, so never over the bar.
  const int width = gtk_widget_get_allocated_width(GTK_WIDGET(view));
  const int height = gtk_widget_get_allocated_height(GTK_WIDGET(view));
  PopoverPlace place = place_popover(*rectangle, least_list_height, width, height);
  if (!place.fits) {
    webkit_option_menu_close(menu);
    return TRUE;
  }
  const int room = std::max(least_list_height, place.room);

  GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_NEVER,
                                 GTK_POLICY_AUTOMATIC);
  gtk_scrolled_window_set_propagate_natural_height(GTK_SCROLLED_WINDOW(scrolled), TRUE);
  gtk_scrolled_window_set_max_content_height(GTK_SCROLLED_WINDOW(scrolled), room);
  // As wide as the element, and no wider than the view.
  gtk_widget_set_size_request(scrolled, std::clamp(rectangle->width, 1, std::max(1, width - popover_frame)), -1);
  gtk_container_add(GTK_CONTAINER(scrolled), list);

  GtkWidget* popover = gtk_popover_new(GTK_WIDGET(view));
  gtk_popover_set_modal(GTK_POPOVER(popover), FALSE);
  // Placed here already, with the room its list may take (focus_guard.cpp leaves it alone).
  g_object_set_data(G_OBJECT(popover), "qv-own-list", popover);
  gtk_popover_set_pointing_to(GTK_POPOVER(popover), &place.pointing);
  gtk_popover_set_position(GTK_POPOVER(popover), place.below ? GTK_POS_BOTTOM : GTK_POS_TOP);
  gtk_container_add(GTK_CONTAINER(popover), scrolled);

  auto* open = new OpenMenu{WEBKIT_OPTION_MENU(g_object_ref(menu)), popover, list};
  g_object_set_data(G_OBJECT(view), open_menu_key, open);
  g_signal_connect(list, "row-activated", G_CALLBACK(on_row_activated), view);
  g_signal_connect(popover, "closed", G_CALLBACK(on_popover_closed), view);
  g_signal_connect(popover, "key-press-event", G_CALLBACK(on_popover_key), view);
  g_signal_connect(menu, "close", G_CALLBACK(on_engine_close), view);
  gtk_widget_show_all(scrolled);
  // The keys go to the list once it is on the screen (the arrows, Enter, Escape), as they go
  // to the engine's own list.
  g_signal_connect(popover, "map", G_CALLBACK(+[](GtkWidget* shown, gpointer first) {
                     gtk_widget_grab_focus(GTK_WIDGET(first));
                     (void)shown;
                   }),
                   selected != nullptr ? GTK_WIDGET(selected) : list);
  gtk_popover_popup(GTK_POPOVER(popover));
  return TRUE;
}

}  // namespace

void show_option_menus_inside(WebKitWebView* view) {
  g_signal_connect(view, "show-option-menu", G_CALLBACK(on_show_option_menu), view_handlers(view));
  g_signal_connect(view, "key-press-event", G_CALLBACK(on_view_key), nullptr);
}

void close_option_menu(WebKitWebView* view) { end_menu(view); }

}  // namespace qv::gtk
