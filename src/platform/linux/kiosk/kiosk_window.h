#pragma once
// The kiosk window: full screen (and kept above where the display lets a program ask for it),
// undecorated, not resizable, with a fixed container in which the two views are placed in
// logical pixels.
#include <gtk/gtk.h>

#include <memory>

#include "app/app_state.h"
#include "app/host.h"
#include "base/result.h"
#include "platform/linux/kiosk/event_loop.h"

namespace qv::gtk {

struct KioskWindow {
  GtkWidget* window = nullptr;
  GtkWidget* layout = nullptr;  // GtkFixed holding the views
  int width = 0, height = 0;    // last size reported to the loop, logical pixels
  int scale = 1;
  // The kiosk's state, read by the key handler (whether the zoom keys are the kiosk's); set
  // once the views are made.
  std::shared_ptr<const AppState> app;
};

// Opens the display: the toolkit is initialised on the main thread. A failure names the display.
Result<void> open_display();

// True when the display can draw with OpenGL only in software: an X server that offers neither
// DRI3 nor DRI2 (Xvfb, a remote X display), or a Wayland compositor that shares no GPU buffers
// with its clients, neither linux-dmabuf nor wl_drm (a headless cage, one drawing with pixman).
// There GL compositing costs the web process the software rasteriser's start-up and memory and
// gains nothing over drawing on the CPU.
bool gl_is_software_only();

// Creates the window on the first monitor, shows it and gives it the focus. The window's
// size, scale-factor and close events are posted to the loop as WindowResized, ScaleChanged
// and CloseRequested; closing never destroys it.
Result<KioskWindow*> create_kiosk_window(EventLoop& loop);

// The window's client area in physical pixels and its scale factor.
ClientArea client_area(const KioskWindow& window);

// Places a child at bounds given in logical pixels.
void place_child(KioskWindow& window, GtkWidget* child, Bounds bounds);

// Destroys the window and everything in it.
void close_kiosk_window(KioskWindow* window);

}  // namespace qv::gtk
