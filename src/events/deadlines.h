#pragma once
// Everything the kiosk does at a time rather than on an event. Each deadline is an instant in
// the state; every step first does what is due, and the loop sleeps until the earliest
// deadline, so no stream of events, however fast, can put a decision off. (A PIN lock-out
// needs no wake-up: it is only read when a PIN comes.)
//
//   the portal shows nothing for 500 ms at start  the bar page opens all the same
//   the bar's rest after repeated crashes ends    the bar page opens again
//   the unlock ends                               the bar counts as locked
//   a leave's held answer is overdue (> 4 s)      the leave is decided with the stored list
//   the held scan is due again (> 20 s)           while the portal view is on the portal
//   the trip sent elsewhere is tried again         15 s, then twice as long, up to 5 min
#include <chrono>
#include <optional>

#include "app/app_state.h"
#include "events/step_context.h"

namespace qv {

// The held scan repeats once more than this has passed since the last scan.
inline constexpr std::chrono::seconds held_scan_period{20};

// Does whatever is due at context.now().
void do_what_is_due(StepContext& context);

// The earliest instant at which something will be due, or nothing when no deadline is set.
// Always later than any instant at which do_what_is_due has just run.
std::optional<Instant> next_deadline(const AppState& app);

}  // namespace qv
