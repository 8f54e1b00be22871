#pragma once
// The invigilator's unlock with the PIN, and leaving: exit, change school, continue anyway,
// cancel and home.
#include <chrono>
#include <string_view>

#include "events/step_context.h"

namespace qv {

inline constexpr std::chrono::seconds unlock_period{120};
inline constexpr std::chrono::seconds pin_lockout_period{60};
// Wrong PINs in a row that start a lock-out (the count goes over this minus one).
inline constexpr std::uint32_t wrong_pins_before_lockout = 5;

// True when no configuration exists; otherwise while now is before unlocked_until.
bool is_unlocked(const AppState& app, Instant now);

// "pin": unlocks for 120 s, counts a wrong PIN, or refuses every PIN during a lock-out.
void on_pin(StepContext& context, std::string_view typed);

// "exit" and "change_school": resets a locked bar, otherwise asks the unsent-answers guard.
void on_leave_request(StepContext& context, LeaveKind kind);

// "exit_anyway": carries out the leave the unsent-answers warning was shown for.
void on_exit_anyway(StepContext& context);

// Locks the bar: ends the unlock, withdraws a warning and drops a leave that waits.
void lock(AppState& app);

// "cancel": locks the bar and ends a change of school's permission to show the setup page.
void on_cancel(StepContext& context);

// "home": the connect page, leading to the portal's start page; ends a change of school's
// permission to show the setup page.
void on_home(StepContext& context);

// Carries out a leave: Exit ends the loop; ChangeSchool locks the bar and opens the setup page.
void leave(StepContext& context, LeaveKind kind);

}  // namespace qv
