#pragma once
// The one record of the running kiosk. Everything runs on one thread: the step changes it,
// and between steps the page handler and the navigation policy only read it. Every deadline
// of the kiosk is an instant in here (src/events/deadlines.h), so what is due happens on time
// whatever else arrives.
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "app/leave_state.h"
#include "app/app_event.h"
#include "app/media.h"
#include "app/view.h"
#include "config/records.h"

namespace qv {

using std::chrono::seconds;

// The setup page for a change of school while a configuration exists. The host opens it at a
// one-time address that no page knows, and the "setup" message counts only from the document
// shown at it (src/events/setup.h).
struct SetupPermission {
  enum class Phase {
    Granted,  // the host is opening the address
    Shown,    // the portal view shows the document at the address
  };
  std::string address;
  Phase phase = Phase::Granted;
  bool operator==(const SetupPermission&) const = default;
};

// A navigation the kiosk itself started in a view: from the step that opens the address until
// the view shows a new document, the load fails or the view's web process ends. Meanwhile the
// page being left starts nothing of its own (src/events/navigation.h).
struct HostNavigation {
  std::string address;
  // The page stopped the navigation once, and it was carried out again in a new web process.
  bool restarted = false;
  // The host opened the same address again while it was under way: the first load's
  // cancellation is the host's own doing.
  bool reopened = false;
  bool operator==(const HostNavigation&) const = default;
};

// What a view's recent crashes call for: after a few in a short time it rests a while before
// it opens its page again, so a page that keeps crashing cannot make the kiosk spin.
struct CrashRecord {
  std::deque<Instant> recent;  // the crashes within the last crash window, oldest first
  bool operator==(const CrashRecord&) const = default;
};

// The kiosk's own trip to the portal (the connect page it opened, and the page's step on to
// the portal) was sent where the portal view may not go, or failed on the way (a name that
// does not resolve, a refused connection, a certificate, a timeout): the view shows the
// elsewhere page, which names what and where, and the trip is tried again later
// (events/refusals.h).
struct Elsewhere {
  std::string host;                 // where the trip was sent or failed, as the page names it
  NetworkError failure = NetworkError::None;  // None: sent where the view may not go
  std::uint32_t tries = 0;          // the tries since the trip was first sent elsewhere
  std::optional<Instant> retry_at;  // the next try, while the page shows
  bool operator==(const Elsewhere&) const = default;
};

// A document the kiosk showed again in the portal view in place of one it may not show.
struct PutBack {
  // The document, until the view shows another; only the time counts after that.
  std::optional<std::string> address;
  Instant at;
  bool operator==(const PutBack&) const = default;
};

struct AppState {
  std::string machine_dir;
  std::string user_dir;
  State state;
  std::optional<Config> config;
  // The address the connect page that the host opens next leads to (Home's start page).
  std::optional<std::string> pending_target;
  // The invigilator's unlock: leave requests are taken while the time is before this instant.
  std::optional<Instant> unlocked_until;
  // The leave under way, independent of the unlock (events/leave.h).
  LeavePhase leave;
  std::optional<Instant> pin_locked_until;
  std::uint32_t wrong_pins = 0;
  bool update_checked = false;
  // Granted only by the invigilator's change of school while a configuration exists.
  std::optional<SetupPermission> setup_permission;
  // The update notice the bar shows, so that a bar shown anew shows it too.
  std::optional<std::string> update_notice;
  // The last document the portal view showed that it may show.
  std::optional<std::string> portal_document;
  CrashRecord portal_crashes;
  CrashRecord bar_crashes;
  // After repeated crashes: the connect page's next wait before it tries the portal again, and
  // the moment the bar view opens its page again.
  std::optional<std::chrono::milliseconds> connect_pause;
  std::optional<Instant> bar_reopen_at;
  // At start the bar view's first page waits for the portal view's first document, so that
  // the two web processes do not start together, but never past this instant: a portal that
  // shows nothing cannot keep the bar away.
  std::optional<Instant> bar_start_at;
  // The last run of the held scan script.
  Instant last_held_scan;
  // The navigation the kiosk itself is carrying out in each view, if any.
  std::optional<HostNavigation> bar_navigation;
  std::optional<HostNavigation> portal_navigation;
  // The bar view has the keyboard focus: the invigilator is at the bar, and no page of the
  // portal view may take the keys from it (events/bar_use.h).
  bool bar_focused = false;
  // The screen reader runs: what the host was last told (events/screen_reader.h).
  bool screen_reader_running = false;
  std::optional<Elsewhere> elsewhere;
  std::optional<PutBack> last_put_back;
  // The refusals written to the error output within the last minute, by address, with when.
  std::map<std::string, Instant> refusals_reported;
  // The portal's requests for the microphone and the camera, what the view captures, and the
  // kiosk's volume (events/media.h). The answers of the sitting are in `state`.
  MediaState media;
  // The network state the bar shows: the latest probe's answer, unknown before the first
  // (events/network.h).
  std::optional<bool> online;
};

// The host's navigation of the view, if one is under way.
inline std::optional<HostNavigation>& host_navigation(AppState& app, View view) {
  return view == View::Bar ? app.bar_navigation : app.portal_navigation;
}
inline const std::optional<HostNavigation>& host_navigation(const AppState& app, View view) {
  return view == View::Bar ? app.bar_navigation : app.portal_navigation;
}

}  // namespace qv
