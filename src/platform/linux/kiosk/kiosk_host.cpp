/*
 * Builds the set of callbacks through which the core acts on the window and its two web views.
 * Each callback holds its own copy of the view pointers, so both views must exist before the set
 * is made, and a later change to the caller's struct does not reach it. Plain engine operations go
 * straight to WebKitGTK, while those that need a view's own state look up its handlers first and
 * do nothing when there are none.
 */
#include "platform/linux/kiosk/kiosk_host.h"

#include <string>

#include "base/os.h"

#include "platform/linux/kiosk/focus_guard.h"
#include "platform/linux/kiosk/kiosk_sound.h"
#include "platform/linux/kiosk/view_handlers.h"
#include "platform/linux/kiosk/web_profile.h"

namespace qv::gtk {
namespace {

// The kiosk's own script world for what it runs in a page itself (read aloud): apart from the
// page's scripts and from the bridge's world.
constexpr const char* own_world = "qvexam-own";

// A user style sheet over the frames given, above every style of the page; none for no text.
void add_user_style(WebKitUserContentManager* content, std::string_view css,
                    WebKitUserContentInjectedFrames frames) {
  if (css.empty()) return;
  const std::string text(css);
  WebKitUserStyleSheet* sheet = webkit_user_style_sheet_new(
      text.c_str(), frames, WEBKIT_USER_STYLE_LEVEL_USER, nullptr, nullptr);
  // The manager keeps its own reference to the sheet, so the local one is dropped right after.
  webkit_user_content_manager_add_style_sheet(content, sheet);
  webkit_user_style_sheet_unref(sheet);
}

}  // namespace

Host kiosk_host(KioskViews views) {
  // Every kind other than Bar picks the portal view.
  const auto pick = [views](View kind) { return kind == View::Bar ? views.bar : views.portal; };
  Host host;
  host.run_script = [pick](View kind, std::string_view script) {
    const std::string text(script);
    // A null world name means the page's own world, so the script sees the page's globals. With no
    // callback, its result and any error are dropped.
    webkit_web_view_evaluate_javascript(pick(kind), text.c_str(),
                                        static_cast<gssize>(text.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
  };
  host.run_own_script = [pick](View kind, std::string_view script) {
    const std::string text(script);
    webkit_web_view_evaluate_javascript(pick(kind), text.c_str(),
                                        static_cast<gssize>(text.size()), own_world, nullptr,
                                        nullptr, nullptr, nullptr);
  };
  host.set_zoom = [views](int percent) {
    // Dividing by 100.0 keeps the fraction: 125 gives 1.25, where whole-number division would give
    // 1.
    webkit_web_view_set_zoom_level(views.portal, percent / 100.0);
  };
  host.set_portal_style = [views](std::string_view css, std::string_view top_css) {
    WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(views.portal);
    // Adding a sheet never replaces an earlier one, so the old ones go first; two empty texts
    // leave the view with no user style.
    webkit_user_content_manager_remove_all_style_sheets(content);
    add_user_style(content, css, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES);
    add_user_style(content, top_css, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME);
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
  // Through move_focus, which flags the move as the host's; a bare grab could be sent back to the
  // bar by the focus guard.
  host.focus = [views, pick](View kind) { move_focus(views.window, GTK_WIDGET(pick(kind))); };
  host.dismiss = [pick](View kind) {
    if (ViewHandlers* handlers = view_handlers(pick(kind))) dismiss_in_view(*handlers);
  };
  host.answer_media = [views](std::uint64_t id, bool allow) {
    if (ViewHandlers* handlers = view_handlers(views.portal)) {
      answer_media_request(*handlers, id, allow);
    }
  };
  host.stop_capture = [views](Device device) {
    if (ViewHandlers* handlers = view_handlers(views.portal)) stop_capture_in_view(*handlers, device);
  };
  host.set_sound = [views](Sound sound) { set_kiosk_sound(views.portal, sound); };
  host.set_spell_check = [views](bool on, std::string_view language) {
    // The setting belongs to the web context, so it reaches every view that shares it.
    set_spell_check(webkit_web_view_get_context(views.portal), on, language);
  };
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
