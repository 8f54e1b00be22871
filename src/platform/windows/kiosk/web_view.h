#pragma once
// One WebView2 view of the kiosk: its controller in a child window of the kiosk window, its
// settings, scripts and local pages, and the handlers that ask the core and post its events.
#include <windows.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "app/app_event.h"
#include "app/app_state.h"
#include "app/media.h"
#include "base/result.h"
#include "events/bar_use.h"
#include "platform/windows/kiosk/com_classes.h"
#include "platform/windows/kiosk/event_loop.h"
#include "platform/windows/kiosk/view_host.h"

namespace qv::win {

struct WebView2View {
  View kind = View::Bar;
  std::string origin;  // the local pages origin, http://qvexam.localhost
  std::shared_ptr<AppState> app;
  std::optional<EventProxy> proxy;
  HWND window = nullptr;  // the child window the view fills
  ComPtr<ICoreWebView2Environment> environment;
  ComPtr<ICoreWebView2Controller> controller;
  ComPtr<ICoreWebView2> webview;
  // The page's dialog the kiosk shows for the view (page_dialog.h), and its kind.
  HWND dialog = nullptr;
  DialogKind dialog_kind = DialogKind::Alert;
  // The addresses of the main frame's navigations under way, by navigation id, and those of
  // them that the core refused.
  std::map<std::uint64_t, std::string> navigations;
  std::set<std::uint64_t> refused;
  // Those whose latest start was a server redirect.
  std::set<std::uint64_t> redirected;
  // Steps of the view's setup (scripts added to every new document, the file chooser
  // interception) that the runtime has not confirmed yet: the view is navigated only once each
  // one is, and an address the host opens meanwhile waits here. -1: one failed.
  int scripts_pending = 0;
  std::optional<std::string> waiting_address;
  // The access arrangements the core gave the portal view: its zoom in percent, and the
  // document script that keeps their style sheet (its id, once the runtime gave it).
  int zoom = 100;
  std::string style;      // over every document and frame
  std::string top_style;  // over the top document only
  std::wstring style_script_id;
  // The name of the event that ends the sheet's script in the document shown (random).
  std::string style_end;
  // The spell checker granted: new documents come without the writing aids guard
  // (writing_aids_off.js), whose id is kept while it is added.
  bool spell_check = false;
  std::wstring writing_guard_id;
  // The page's requests for capture devices that wait for the core's answer, by the id the
  // core answers (each held with its deferral); the next id.
  struct HeldMedia {
    ComPtr<ICoreWebView2PermissionRequestedEventArgs> args;
    ComPtr<ICoreWebView2Deferral> deferral;
  };
  std::map<std::uint64_t, HeldMedia> media_requests;
  std::uint64_t next_media_id = 1;
  // The kiosk's volume over the view (kept for a view made again).
  Sound sound;
  // What the capture guard reports of the portal's documents (capture.cpp): a live track from
  // each device, and whether the document shown was given each device; the name of the guard's
  // stop event (random, for the view).
  bool microphone_live = false;
  bool camera_live = false;
  bool microphone_given = false;
  bool camera_given = false;
  std::string capture_stop;
  // The kiosk loads the document shown again to end its capture: its leave confirmation is
  // answered "leave" (until the next document or the load's end).
  bool ending_document = false;
  // The scripts that wait to run in the kiosk's own world of the top document; the front one
  // runs (own_world.cpp). A view made again starts with none.
  std::deque<std::string> own_scripts;
  // Called when a script could not be added: the views are made again.
  std::function<void()> setup_failed;
  // Gives the keyboard focus back to the bar view (the portal view's only).
  std::function<void()> focus_bar;
  // Called when the browser process has ended: every view must be made again.
  std::function<void()> browser_exited;
};

// Gives a made controller its place, settings, scripts, local pages and handlers. A failure
// names the step and the HRESULT's text.
Result<void> set_up_view(WebView2View& view);

// A step of the view's setup made by a DevTools call: `start` makes the call with the handler
// given; the view shows no page before the runtime confirms it, and a failure makes the views
// again. A failure to start names the step.
Result<void> set_up_by_devtools(
    WebView2View& view, std::string_view step,
    const std::function<HRESULT(ICoreWebView2CallDevToolsProtocolMethodCompletedHandler*)>& start);

// Hands every file chooser of the view, in every frame, to the absent debugger
// (file_choosers.cpp).
Result<void> intercept_file_choosers(WebView2View& view);

// Connects the handlers of the view's events (view_handlers.cpp).
Result<void> install_view_handlers(WebView2View& view);

// Hands the portal view's zoom keys to the step, and undoes any change of the view's zoom
// factor that is not the kiosk's own (zoom_keys.cpp).
Result<void> keep_own_zoom(WebView2View& view);

// Runs the script in the kiosk's own script world of the view's top document, after the ones
// asked before; one that cannot run there does not run, and the failure is reported
// (own_world.cpp).
void run_in_own_world(WebView2View& view, std::string_view script);

// The capture guard of the portal's documents, with the view's stop event (capture.cpp).
std::string capture_guard_script(const WebView2View& view);

// A text the portal's page posted that is the capture guard's report: taken here, within the
// page's budget and only from the portal's own top document, and true; false for any other.
bool take_capture_report(WebView2View& view, std::string_view text, std::string_view sender);

// The view's request for the device (the runtime's kind) was allowed in the document shown.
void note_media_given(WebView2View& view, COREWEBVIEW2_PERMISSION_KIND kind);

// The portal view shows a new document, or its web process ended: nothing of it captures.
void end_document_capture(WebView2View& view);

// Stops the portal view's capture from the device: the tracks the guard knows of, and, when the
// document shown was given the device or reported capturing from it, the document itself
// (loaded again).
void stop_capture_in_view(WebView2View& view, Device device);

// A new random name for an event of the kiosk's scripts: "qv-" and 128 bits in hex.
std::string random_event_name();

// Answers every request of the view to the local pages origin, from every frame
// (web_resources.cpp).
Result<void> serve_local_pages(WebView2View& view);

// The host's navigation of the view to `address` (the core has started it): a dialog of the
// page being left is closed, a leave confirmation answered "leave".
void open_in_view(WebView2View& view, std::string_view address);

// Applies the view's volume: the engine's mute, and the level on the page's media elements.
void apply_sound(WebView2View& view);

// Answers a request for capture devices that waits (view_handlers.cpp); unknown ids are
// ignored.
void answer_media_request(WebView2View& view, std::uint64_t id, bool allow);

// Refuses every request for capture devices that waits (the view is closed).
void refuse_waiting_media(WebView2View& view);

// Closes the page's dialog the kiosk shows for the view, if any, with the answer given.
void close_view_dialog(WebView2View& view, bool accepted);

// What the event handler's Host does with the view.
WebViewOperations view_operations(const std::shared_ptr<WebView2View>& view);

// "{step}: {the HRESULT's text} (0x{code})".
std::string step_failure(std::string_view step, HRESULT result);

}  // namespace qv::win
