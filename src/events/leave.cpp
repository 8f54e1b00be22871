#include "events/leave.h"

#include <string>
#include <utility>
#include <vector>

#include "events/addresses.h"
#include "events/guard.h"
#include "events/messages.h"
#include "events/scripts.h"
#include "events/setup.h"

namespace qv {
namespace {

// Exit ends the run; Change school locks the bar and opens the setup page.
void carry_out(StepContext& context, LeaveKind kind) {
  if (kind == LeaveKind::Exit) {
    context.exit();
    return;
  }
  context.app.leave = Locked{};
  context.run_script(View::Bar, bar_reset_script());
  open_setup_page(context);
}

// Carries the leave out when nothing is held; otherwise shows the warning.
void decide(StepContext& context, LeaveKind kind, std::size_t held) {
  context.app.leave = without_leave(context.app.leave);
  if (held == 0) {
    carry_out(context, kind);
    return;
  }
  context.app.leave = Warned{kind, unlocked_until(context.app.leave)};
  context.run_script(View::Bar, bar_unsent_script(unsent_text(held)));
}

}  // namespace

bool is_unlocked(const AppState& app, Instant now) {
  if (!app.config) return true;
  const auto until = unlocked_until(app.leave);
  return until.has_value() && now < *until;
}

void on_leave_request(StepContext& context, LeaveKind kind) {
  AppState& app = context.app;
  if (!is_unlocked(app, context.now())) {
    context.run_script(View::Bar, bar_reset_script());
    return;
  }
  if (portal_view_on_portal(app)) {
    app.leave = AwaitingHeld{kind, context.now(), unlocked_until(app.leave)};
    context.run_script(View::Portal, held_scan_script(ScanReason::Exit));
    return;
  }
  decide(context, kind, app.state.held.size());
}

void on_held(StepContext& context, const nlohmann::json& message) {
  const auto ids = message.is_object() ? message.find("ids") : message.end();
  std::vector<std::string> held =
      ids != message.end() ? held_ids(*ids) : std::vector<std::string>{};
  AppState& app = context.app;
  if (held != app.state.held) {
    app.state.held = std::move(held);
    context.save_state();
  }
  // Only the answer to a leave's own scan decides it; "load" and "tick" only refresh.
  if (text_member(message, "reason") != "exit") return;
  if (const auto waiting = awaited_leave(app.leave)) {
    decide(context, waiting->first, app.state.held.size());
  }
}

void decide_overdue_leave(StepContext& context) {
  const auto waiting = awaited_leave(context.app.leave);
  if (!waiting || context.now() - waiting->second <= leave_answer_wait) return;
  // The portal did not answer in time: the list from its last answer counts.
  decide(context, waiting->first, context.app.state.held.size());
}

void on_exit_anyway(StepContext& context) {
  AppState& app = context.app;
  // While locked the warning stays recorded; the invigilator must unlock again.
  const auto kind = is_unlocked(app, context.now()) ? warned_leave(app.leave) : std::nullopt;
  if (!kind) {
    context.run_script(View::Bar, bar_reset_script());
    return;
  }
  app.leave = without_leave(app.leave);
  carry_out(context, *kind);
}

void on_cancel(StepContext& context) {
  context.app.leave = Locked{};
  end_setup(context.app);
}

}  // namespace qv
