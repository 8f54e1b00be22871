/*
 * Builds the Host, the set of functions through which the core acts on the window and its two
 * views. Each function that needs the views holds its own copy of the KioskViews pointers, so the
 * window and views must outlive the Host's use. Most view actions look up the view's handlers
 * first and do nothing when there are none.
 */
#include "platform/linux/kiosk_host.h"

#include <string>

#include "base/os.h"

#include "platform/linux/focus_guard.h"
#include "platform/linux/kiosk_sound.h"
#include "platform/linux/view_handlers.h"

namespace qv::gtk {

Host kiosk_host(KioskViews views) {
  // Any kind other than Bar means the portal view.
  const auto pick = [views](View kind) { return kind == View::Bar ? views.bar : views.portal; };
  Host host;
  host.run_script = [pick](View kind, std::string_view script) {
    const std::string text(script);
    // The length is passed, so the script need not be measured again. With no world named it runs
    // in the page's own script world, and with no callback its result and errors are dropped.
    webkit_web_view_evaluate_javascript(pick(kind), text.c_str(),
                                        static_cast<gssize>(text.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
  };
  host.open_address = [pick](View kind, std::string_view address) {
    if (ViewHandlers* handlers = view_handlers(pick(kind))) open_in_view(*handlers, address);
  };
  host.restart_view = [pick](View kind, std::string_view address) {
    if (ViewHandlers* handlers = view_handlers(pick(kind))) restart_view(*handlers, address);
  };
  host.set_bounds = [views, pick](View kind, Bounds bounds) {
    place_child(*views.window, GTK_WIDGET(pick(kind)), bounds);
  };
  host.focus = [views, pick](View kind) { move_focus(views.window, GTK_WIDGET(pick(kind))); };
  host.dismiss = [pick](View kind) {
    if (ViewHandlers* handlers = view_handlers(pick(kind))) dismiss_in_view(*handlers);
  };
  host.answer_media = [views](std::uint64_t id, bool allow) {
    // Capture requests go to the portal alone: create_web_view leaves media streams off in the
    // bar.
    if (ViewHandlers* handlers = view_handlers(views.portal)) {
      answer_media_request(*handlers, id, allow);
    }
  };
  host.stop_capture = [views](Device device) {
    if (ViewHandlers* handlers = view_handlers(views.portal)) stop_capture_in_view(*handlers, device);
  };
  host.set_sound = [views](Sound sound) { set_kiosk_sound(views.portal, sound); };
  host.report = [](std::string_view line) {
    os::write_stderr(line);
    os::write_stderr("\n");
  };
  host.client_area = [views] { return client_area(*views.window); };
  host.now = [] { return Clock::now(); };
  host.origin = std::string(local_origin);
  return host;
}

}  // namespace qv::gtk
