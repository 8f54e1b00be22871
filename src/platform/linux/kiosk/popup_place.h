#pragma once
// Popups of the portal view (the kiosk's own <select> list, the engine's date and time
// pickers, a field's suggestions, a tooltip, any other) are placed inside the portal view's
// area, never over the bar: on the side of the element with room, else from the top of the
// view's area downwards; one that cannot fit there at all is closed.
#include <gtk/gtk.h>

namespace qv::gtk {

// Room the popover's frame, arrow and margins take around its content, in logical pixels,
// with some to spare.
inline constexpr int popover_frame = 64;

// Where a popover of `content_height` pointing at `element` (the view's coordinates) goes in
// a view of `width` × `height`: the rectangle it points to, and whether it opens below it.
// `fits` is false when it cannot fit anywhere inside; `room` is the height it may take there.
struct PopoverPlace {
  GdkRectangle pointing{};
  bool below = true;
  bool fits = true;
  int room = 0;
};
PopoverPlace place_popover(GdkRectangle element, int content_height, int width, int height);

// Places `popover` of the view inside it (its natural size); closes it when it cannot fit.
// Every popover so placed is also watched: if it is ever drawn past the view's area, it closes.
void keep_popover_inside(GtkPopover* popover, GtkWidget* view);

// Watches a popup window (a field's suggestions, a tooltip) of the view's toplevel: moved
// inside the view's area when it would show past it, hidden when it cannot fit.
void keep_popup_window_inside(GtkWindow* popup, GtkWidget* view);

}  // namespace qv::gtk
