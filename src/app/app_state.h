#pragma once
// The one record of the running kiosk. Everything runs on one thread: the step changes it,
// and between steps the page handler and the navigation policy read it.
#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <utility>

#include "app/leave_state.h"
#include "config/records.h"

namespace qv {

using std::chrono::seconds;

// The setup page for a change of school while a configuration exists. The host opens it at a
// one-time address that no page knows; the page handler serves that address once, and the
// "setup" message counts only from the document shown at it (src/events/setup.h).
struct SetupPermission {
  enum class Phase {
    Granted,  // the host is opening the address
    Served,   // the page handler has answered it
    Shown,    // the portal view shows the document at the address
  };
  std::string address;
  Phase phase = Phase::Granted;
  bool operator==(const SetupPermission&) const = default;
};

// What a view's recent crashes call for: after a few in a short time it rests a while before
// it opens its page again, so a page that keeps crashing cannot make the kiosk spin.
struct CrashRecord {
  std::deque<Instant> recent;  // the crashes within the last crash window, oldest first
  bool operator==(const CrashRecord&) const = default;
};

struct AppState {
  std::string machine_dir;
  std::string user_dir;
  State state;
  std::optional<Config> config;
  std::optional<std::string> pending_target;
  // The invigilator's unlock and the leave under way (events/leave.h).
  LeaveState leave;
  std::optional<Instant> pin_locked_until;
  std::uint32_t wrong_pins = 0;
  bool setup_served = false;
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
  // The last run of the held scan script.
  Instant last_held_scan;
};

}  // namespace qv
