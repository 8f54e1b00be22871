#include "platform/linux/kiosk/popup_place.h"

#include <algorithm>

namespace qv::gtk {
namespace {

// The part of `element` inside the view; a line at its nearest edge when none of it is.
GdkRectangle clamp_to_view(GdkRectangle element, int width, int height) {
  const int x0 = std::clamp(element.x, 0, width);
  const int y0 = std::clamp(element.y, 0, height);
  const int x1 = std::clamp(element.x + element.width, 0, width);
  const int y1 = std::clamp(element.y + element.height, 0, height);
  return {x0, y0, std::max(1, x1 - x0), std::max(0, y1 - y0)};
}

// The view's area in the toplevel's coordinates.
bool view_area(GtkWidget* view, GtkWidget* toplevel, GdkRectangle& area) {
  int x = 0;
  int y = 0;
  if (!gtk_widget_translate_coordinates(view, toplevel, 0, 0, &x, &y)) return false;
  area = {x, y, gtk_widget_get_allocated_width(view), gtk_widget_get_allocated_height(view)};
  return true;
}

bool inside(const GdkRectangle& shown, const GdkRectangle& area) {
  return shown.x >= area.x && shown.y >= area.y && shown.x + shown.width <= area.x + area.width &&
         shown.y + shown.height <= area.y + area.height;
}

// After each allocation: a popover drawn above the view's area, over the bar (whatever moved
// it there), is closed at once, before it is drawn. Past the other edges the window itself
// clips it (the portal view runs to the window's left, right and bottom edges).
void on_popover_allocated(GtkWidget* popover, GdkRectangle*, gpointer view) {
  GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view));
  GdkWindow* own = gtk_widget_get_window(popover);
  GdkRectangle area{};
  if (own == nullptr || !gtk_widget_get_visible(popover) ||
      !view_area(GTK_WIDGET(view), toplevel, area)) {
    return;
  }
  // A popover's allocation is in its own window, placed in the toplevel's window.
  int x = 0;
  int y = 0;
  gdk_window_get_position(own, &x, &y);
  if (y < area.y) gtk_widget_hide(popover);
}

// A popup window of the view's toplevel at its place on the screen: moved inside the view's
// area when it would show past it, hidden when it cannot fit.
void on_popup_window_mapped(GtkWidget* popup, gpointer view) {
  GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view));
  GdkWindow* top_window = gtk_widget_get_window(toplevel);
  GdkWindow* own = gtk_widget_get_window(popup);
  GdkRectangle area{};
  if (top_window == nullptr || own == nullptr || !view_area(GTK_WIDGET(view), toplevel, area)) return;
  int top_x = 0;
  int top_y = 0;
  gdk_window_get_origin(top_window, &top_x, &top_y);
  area.x += top_x;
  area.y += top_y;
  int x = 0;
  int y = 0;
  gdk_window_get_origin(own, &x, &y);
  const GdkRectangle shown{x, y, gdk_window_get_width(own), gdk_window_get_height(own)};
  if (inside(shown, area)) return;
  if (shown.width > area.width || shown.height > area.height) {
    gtk_widget_hide(popup);
    return;
  }
  const int new_x = std::clamp(shown.x, area.x, area.x + area.width - shown.width);
  const int new_y = std::clamp(shown.y, area.y, area.y + area.height - shown.height);
  gdk_window_move(own, new_x, new_y);
  gtk_window_move(GTK_WINDOW(popup), new_x, new_y);
}

}  // namespace

PopoverPlace place_popover(GdkRectangle element, int content_height, int width, int height) {
  const GdkRectangle at = clamp_to_view(element, width, height);
  const int need = content_height + popover_frame;
  const int below = height - (at.y + at.height);
  const int above = at.y;
  // The side with more room, when the popover fits there.
  const bool down = below >= above;
  if (std::max(below, above) >= need) {
    return {at, down, true, (down ? below : above) - popover_frame};
  }
  // Neither side has room: from the top of the view's area downwards, over the element.
  const GdkRectangle top{at.x, 0, at.width, 1};
  return {top, true, height - 1 >= need, height - 1 - popover_frame};
}

void keep_popover_inside(GtkPopover* popover, GtkWidget* view) {
  GdkRectangle element{};
  if (!gtk_popover_get_pointing_to(popover, &element)) {
    element = {0, 0, gtk_widget_get_allocated_width(view), gtk_widget_get_allocated_height(view)};
  }
  int natural = 0;
  gtk_widget_get_preferred_height(GTK_WIDGET(popover), nullptr, &natural);
  const PopoverPlace place = place_popover(element, natural, gtk_widget_get_allocated_width(view),
                                           gtk_widget_get_allocated_height(view));
  if (!place.fits) {
    gtk_widget_hide(GTK_WIDGET(popover));
    return;
  }
  gtk_popover_set_pointing_to(popover, &place.pointing);
  gtk_popover_set_position(popover, place.below ? GTK_POS_BOTTOM : GTK_POS_TOP);
  if (g_object_get_data(G_OBJECT(popover), "qv-kept-inside") == nullptr) {
    g_object_set_data(G_OBJECT(popover), "qv-kept-inside", view);
    g_signal_connect_after(popover, "size-allocate", G_CALLBACK(on_popover_allocated), view);
  }
}

void keep_popup_window_inside(GtkWindow* popup, GtkWidget* view) {
  if (g_object_get_data(G_OBJECT(popup), "qv-kept-inside") == nullptr) {
    g_object_set_data(G_OBJECT(popup), "qv-kept-inside", view);
    // Moved again later (a tooltip follows the pointer, a list its field).
    g_signal_connect_after(popup, "configure-event",
                           G_CALLBACK(+[](GtkWidget* moved, GdkEvent*, gpointer of) {
                             on_popup_window_mapped(moved, of);
                             return FALSE;
                           }),
                           view);
  }
  on_popup_window_mapped(GTK_WIDGET(popup), view);
}

}  // namespace qv::gtk
