#pragma once
// The keyboard focus of the kiosk window. While the bar is in use (events/bar_use.h) no page of
// the portal view can take the focus: neither a focus call of the page nor a dialog or list it
// opens. Only a person's own press in the portal view and the host's own move take it there.
#include <memory>

#include <gtk/gtk.h>

#include "app/app_state.h"
#include "platform/linux/kiosk/kiosk_window.h"

namespace qv::gtk {

// Watches the window's focus for the two views.
void guard_focus(KioskWindow& window, GtkWidget* bar, GtkWidget* portal,
                 std::shared_ptr<AppState> app);

// Closes the popovers the engine shows over the view (date and time pickers, the emoji
// chooser), which the guard made non-modal as they appeared.
void close_engine_popovers(GtkWidget* view);

// The host's own move of the focus to the view.
void move_focus(KioskWindow* window, GtkWidget* view);

}  // namespace qv::gtk
