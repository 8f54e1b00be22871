#pragma once
// The handlers of each view. They only ask the core's view policy and post events: the
// message handler (BarMessage / PortalMessage), the navigation, new-window and download
// decisions, the end of the view's web process (ViewCrashed), and in the portal view the
// page-load handlers (ViewCommitted, NavigationFailed, PortalLoaded), and what becomes of the
// view's web process (ViewCrashed, ViewUnresponsive). They also keep every native dialog and
// window of the engine off the screen. Whether the host is navigating the view is the core's
// to say (events/navigation.h); the handlers only ask.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <webkit2/webkit2.h>

#include "app/app_state.h"
#include "app/host.h"
#include "platform/linux/kiosk/event_loop.h"

namespace qv::gtk {

struct ViewHandlers {
  View kind = View::Bar;
  std::string origin;  // the local pages origin these views are served under
  WebKitWebView* view = nullptr;
  WebKitUserContentManager* content = nullptr;
  EventLoop* loop = nullptr;
  std::shared_ptr<AppState> app;
  // The script dialog (alert, confirm, prompt, leave confirmation) the page shows, if any.
  WebKitScriptDialog* dialog = nullptr;
  // Page loads of the portal view: the address of a load that failed, until its end is
  // reported, and the engine's error page shown for it, which is not a load of its own.
  std::optional<std::string> failed_address;
  // The document the main frame shows, as the engine reported it at its commit: the core's
  // record of it follows a step later, and a frame of the new document may ask before that.
  std::string committed_address;
  // The main-frame response the policy let through last, until the view shows its document.
  std::optional<std::string> answered_address;
  std::optional<std::string> error_page_address;
  bool in_error_page = false;
  // What the policy refused last in the current load of the main frame, and whether it was a
  // server redirect's target, until the load's end is reported.
  std::optional<std::string> refused_address;
  // The load failing now failed on the server's certificate (load-failed-with-tls-errors).
  bool certificate_failed = false;
  bool refused_redirect = false;
  // The page's requests for the microphone and the camera that wait for the core's answer,
  // held by the shell's number for them.
  std::map<std::uint64_t, WebKitPermissionRequest*> media_requests;
  std::uint64_t next_media_id = 1;
};

// Connects the view's handlers; `handlers` is owned by the view from then on.
void install_view_handlers(WebKitWebView* view, WebKitUserContentManager* content,
                           ViewHandlers* handlers);

// The handlers of a view made by create_web_view, or nothing for any other view.
ViewHandlers* view_handlers(WebKitWebView* view);

// Opens `address` in the view, closing a dialog the page shows (answered for leaving). A view
// whose web process is not answering is reported as such, so that the core can end it.
void open_in_view(ViewHandlers& handlers, std::string_view address);

// Closes the dialog the page shows, declined, and its popup list, if any.
void dismiss_in_view(ViewHandlers& handlers);

// Answers the held request for capture devices with this number; one no longer held is ignored.
void answer_media_request(ViewHandlers& handlers, std::uint64_t id, bool allow);

// Stops the view's capture from the device.
void stop_capture_in_view(ViewHandlers& handlers, Device device);

// Ends the view's web process and opens `address` in a new one.
void restart_view(ViewHandlers& handlers, std::string_view address);

// Connects the handlers that keep the engine's native dialogs and windows away: file
// choosers, printing, colour choosers, full screen, context menus.
void refuse_native_dialogs(WebKitWebView* view);

// Shows the view's <select> lists itself, in a popover that stays inside the view and takes no
// grab: a click on the bar reaches the bar, and closes the list (option_menu.cpp).
void show_option_menus_inside(WebKitWebView* view);

// Closes the list the view shows, if any.
void close_option_menu(WebKitWebView* view);

}  // namespace qv::gtk
