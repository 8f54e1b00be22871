#include "platform/linux/kiosk/kiosk_window.h"

#include <gdk/gdkwayland.h>
#include <gdk/gdkx.h>
#include <wayland-client.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "events/access.h"
#include "platform/linux/kiosk/display_text.h"

namespace qv::gtk {
namespace {

struct WindowSignals {
  KioskWindow* window;
  EventLoop* loop;
};

// A resize is posted only when the size changed: configure-event also comes for moves.
gboolean on_configure(GtkWidget*, GdkEventConfigure* event, gpointer data) {
  auto& s = *static_cast<WindowSignals*>(data);
  if (event->width != s.window->width || event->height != s.window->height) {
    s.window->width = event->width;
    s.window->height = event->height;
    post_event(*s.loop, WindowResized{});
  }
  return FALSE;
}

void on_scale_factor(GObject* object, GParamSpec*, gpointer data) {
  auto& s = *static_cast<WindowSignals*>(data);
  const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(object));
  if (scale == s.window->scale) return;
  s.window->scale = scale;
  post_event(*s.loop, ScaleChanged{});
}

// The request goes to the handler; the window itself never closes on it.
gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  post_event(*static_cast<WindowSignals*>(data)->loop, CloseRequested{});
  return TRUE;
}

// The primary monitor where the display names one (X11). Wayland names none: there the
// monitor at the origin of the layout, where a compositor that places nothing itself (cage)
// puts the window; and the first one when no monitor lies at the origin.
GdkMonitor* first_monitor(GdkDisplay* display) {
  if (GdkMonitor* primary = gdk_display_get_primary_monitor(display)) return primary;
  for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
    GdkRectangle area{};
    gdk_monitor_get_geometry(monitor, &area);
    if (area.x == 0 && area.y == 0) return monitor;
  }
  return gdk_display_get_n_monitors(display) > 0 ? gdk_display_get_monitor(display, 0) : nullptr;
}

int monitor_number(GdkDisplay* display, GdkMonitor* monitor) {
  for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
    if (gdk_display_get_monitor(display, i) == monitor) return i;
  }
  return 0;
}

// Whether the Wayland compositor offers to share GPU buffers with its clients (linux-dmabuf or
// Mesa's wl_drm). Without either, a client's OpenGL can only be the software rasteriser.
// The globals are read on a queue of our own, so none of the toolkit's events is dispatched.
bool wayland_shares_gpu_buffers(GdkDisplay* display) {
  wl_display* connection = gdk_wayland_display_get_wl_display(display);
  wl_event_queue* queue = wl_display_create_queue(connection);
  auto* wrapper = static_cast<wl_display*>(wl_proxy_create_wrapper(connection));
  wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapper), queue);
  wl_registry* registry = wl_display_get_registry(wrapper);

  bool shares = false;
  static const wl_registry_listener listener{
      [](void* data, wl_registry*, uint32_t, const char* interface, uint32_t) {
        if (std::strcmp(interface, "zwp_linux_dmabuf_v1") == 0 ||
            std::strcmp(interface, "wl_drm") == 0) {
          *static_cast<bool*>(data) = true;
        }
      },
      [](void*, wl_registry*, uint32_t) {}};
  wl_registry_add_listener(registry, &listener, &shares);
  wl_display_roundtrip_queue(connection, queue);

  wl_registry_destroy(registry);
  wl_proxy_wrapper_destroy(wrapper);
  wl_event_queue_destroy(queue);
  return shares;
}

std::optional<std::string_view> environment(const char* name) {
  const char* value = g_getenv(name);
  return value != nullptr ? std::optional<std::string_view>(value) : std::nullopt;
}

}  // namespace

Result<void> open_display() {
  if (gtk_init_check(nullptr, nullptr)) return {};
  return fail(display_failure_text(environment("WAYLAND_DISPLAY"), environment("DISPLAY"),
                                   environment("GDK_BACKEND")));
}

bool gl_is_software_only() {
  GdkDisplay* display = gdk_display_get_default();
  if (display != nullptr && GDK_IS_WAYLAND_DISPLAY(display)) {
    return !wayland_shares_gpu_buffers(display);
  }
  if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) return false;
  Display* x = GDK_DISPLAY_XDISPLAY(display);
  int opcode = 0, event = 0, error = 0;
  return !XQueryExtension(x, "DRI3", &opcode, &event, &error) &&
         !XQueryExtension(x, "DRI2", &opcode, &event, &error);
}

namespace {

// Ctrl+. and Ctrl+; open the toolkit's emoji chooser in any text field, a page's included: a
// popover that grabs the pointer and the keyboard, so that the first click on the bar only
// closes it. Taken by the window before any view or field sees them.
// The zoom keys are the kiosk's only while zoom is granted; then they go to the step, which
// zooms within the grant, and no further: a key the page leaves unhandled comes back to the
// window a second time, which would zoom twice. With no zoom granted they reach the page.
gboolean on_key_press(GtkWidget*, GdkEventKey* event, gpointer data) {
  const bool control = (event->state & GDK_CONTROL_MASK) != 0;
  const guint key = gdk_keyval_to_lower(event->keyval);
  if (!control) return FALSE;
  if (key == GDK_KEY_period || key == GDK_KEY_semicolon) return TRUE;
  const auto& signals = *static_cast<WindowSignals*>(data);
  if (!signals.window->app || !takes_zoom_keys(*signals.window->app)) return FALSE;
  EventLoop& loop = *signals.loop;
  if (key == GDK_KEY_plus || key == GDK_KEY_equal || key == GDK_KEY_KP_Add) {
    post_event(loop, ZoomKey{1});
  } else if (key == GDK_KEY_minus || key == GDK_KEY_underscore || key == GDK_KEY_KP_Subtract) {
    post_event(loop, ZoomKey{-1});
  } else if (key == GDK_KEY_0 || key == GDK_KEY_KP_0) {
    post_event(loop, ZoomKey{0});
  } else {
    return FALSE;
  }
  return TRUE;
}

}  // namespace

Result<KioskWindow*> create_kiosk_window(EventLoop& loop) {
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = display ? first_monitor(display) : nullptr;
  if (monitor == nullptr) return fail("The display has no monitor.");
  GdkRectangle area{};
  gdk_monitor_get_geometry(monitor, &area);

  auto* kiosk = new KioskWindow();
  kiosk->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* window = GTK_WINDOW(kiosk->window);
  gtk_window_set_title(window, "Quorvane Exam");
  gtk_window_set_decorated(window, FALSE);
  if (GDK_IS_WAYLAND_DISPLAY(display)) {
    // A Wayland client can neither place its window nor keep it above others: the compositor
    // does both (cage shows only the kiosk). The window asks for full screen on its monitor.
    gtk_window_fullscreen_on_monitor(window, gdk_display_get_default_screen(display),
                                     monitor_number(display, monitor));
  } else {
    gtk_window_set_keep_above(window, TRUE);
    gtk_window_fullscreen(window);
    // With no window manager the hints above do nothing: the window is placed on the monitor
    // by hand. A window manager then applies full screen itself.
    gtk_window_move(window, area.x, area.y);
  }
  // Sized to its monitor, and fixed: a compositor that stretches windows over every output
  // (cage with two screens) still leaves it on one, and the others stay black.
  gtk_window_set_default_size(window, area.width, area.height);
  gtk_window_resize(window, area.width, area.height);
  gtk_window_set_resizable(window, FALSE);

  kiosk->layout = gtk_fixed_new();
  gtk_container_add(GTK_CONTAINER(window), kiosk->layout);
  kiosk->width = area.width;
  kiosk->height = area.height;
  kiosk->scale = gdk_monitor_get_scale_factor(monitor);

  auto* signals = new WindowSignals{kiosk, &loop};
  g_signal_connect_data(kiosk->window, "configure-event", G_CALLBACK(on_configure), signals,
                        [](gpointer data, GClosure*) { delete static_cast<WindowSignals*>(data); },
                        GConnectFlags{});
  g_signal_connect(kiosk->window, "notify::scale-factor", G_CALLBACK(on_scale_factor), signals);
  g_signal_connect(kiosk->window, "delete-event", G_CALLBACK(on_delete), signals);
  g_signal_connect(kiosk->window, "key-press-event", G_CALLBACK(on_key_press), signals);

  gtk_widget_show_all(kiosk->window);
  gtk_window_present(window);
  return kiosk;
}

ClientArea client_area(const KioskWindow& window) {
  int width = 0, height = 0;
  gtk_window_get_size(GTK_WINDOW(window.window), &width, &height);
  const int scale = std::max(1, gtk_widget_get_scale_factor(window.window));
  return {static_cast<double>(width) * scale, static_cast<double>(height) * scale,
          static_cast<double>(scale)};
}

void place_child(KioskWindow& window, GtkWidget* child, Bounds bounds) {
  const auto px = [](double v) { return static_cast<int>(std::lround(std::max(v, 0.0))); };
  if (gtk_widget_get_parent(child) == nullptr) {
    gtk_fixed_put(GTK_FIXED(window.layout), child, px(bounds.x), px(bounds.y));
  } else {
    gtk_fixed_move(GTK_FIXED(window.layout), child, px(bounds.x), px(bounds.y));
  }
  gtk_widget_set_size_request(child, px(bounds.width), px(bounds.height));
}

void close_kiosk_window(KioskWindow* window) {
  if (window == nullptr) return;
  if (window->window != nullptr) gtk_widget_destroy(window->window);
  delete window;
}

}  // namespace qv::gtk
