#include "events/deadlines.h"

#include <array>
#include <variant>

#include "events/addresses.h"
#include "events/leave.h"
#include "events/page_load.h"
#include "events/recovery.h"
#include "events/refusals.h"
#include "events/scripts.h"

namespace qv {
namespace {

// The first instant more than `period` after `from`: durations are compared to the nanosecond.
Instant just_after(Instant from, Clock::duration period) {
  return from + period + Clock::duration{1};
}

// When each of the state's timed decisions falls due; nothing for those that are not set.
struct DueTimes {
  std::optional<Instant> bar_start;
  std::optional<Instant> bar_reopen;
  std::optional<Instant> unlock_end;
  std::optional<Instant> held_scan;
  std::optional<Instant> overdue_leave;
  std::optional<Instant> trip_retry;
};

DueTimes due_times(const AppState& app) {
  DueTimes due;
  due.bar_start = app.bar_start_at;
  due.bar_reopen = app.bar_reopen_at;
  due.unlock_end = app.unlocked_until;
  if (portal_view_on_portal(app)) due.held_scan = just_after(app.last_held_scan, held_scan_period);
  if (const auto* waiting = std::get_if<AwaitingHeld>(&app.leave)) {
    due.overdue_leave = just_after(waiting->asked_at, leave_answer_wait);
  }
  if (app.elsewhere) due.trip_retry = app.elsewhere->retry_at;
  return due;
}

bool is_due(const std::optional<Instant>& at, Instant now) { return at && now >= *at; }

}  // namespace

void do_what_is_due(StepContext& context) {
  AppState& app = context.app;
  const Instant now = context.now();
  const DueTimes due = due_times(app);
  if (is_due(due.bar_start, now)) open_waiting_bar(context);
  if (is_due(due.bar_reopen, now)) reopen_rested_bar(context);
  if (is_due(due.unlock_end, now)) app.unlocked_until.reset();
  if (is_due(due.held_scan, now)) {
    context.run_script(View::Portal, held_scan_script(ScanReason::Tick));
    app.last_held_scan = now;
  }
  // The portal did not answer in time: the list from its last answer counts.
  if (is_due(due.overdue_leave, now)) decide_waiting_leave(context);
  if (is_due(due.trip_retry, now)) retry_trip(context);
}

std::optional<Instant> next_deadline(const AppState& app) {
  const DueTimes due = due_times(app);
  std::optional<Instant> earliest;
  for (const auto& at : std::array{due.bar_start, due.bar_reopen, due.unlock_end, due.held_scan,
                                  due.overdue_leave, due.trip_retry}) {
    if (at && (!earliest || *at < *earliest)) earliest = at;
  }
  return earliest;
}

}  // namespace qv
