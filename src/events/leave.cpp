#include "events/leave.h"

#include <string>
#include <utility>
#include <vector>

#include "events/access.h"
#include "events/addresses.h"
#include "events/guard.h"
#include "events/home.h"
#include "events/media.h"
#include "events/messages.h"
#include "events/scripts.h"
#include "events/setup.h"

namespace qv {
namespace {

// Exit ends the run; Change school locks the bar and opens the setup page.
void carry_out(StepContext& context, LeaveKind kind) {
  // The arrangements and the devices' answers were this sitting's: the next starts without them.
  clear_access(context);
  end_sitting(context);
  if (kind == LeaveKind::Exit) {
    context.exit();
    return;
  }
  context.app.unlocked_until.reset();
  context.run_script(View::Bar, bar_reset_script());
  open_setup_page(context);
}

// Carries the leave out when nothing is held; otherwise shows the warning.
void decide(StepContext& context, LeaveKind kind, std::size_t held) {
  context.app.leave = NoLeave{};
  if (held == 0) {
    carry_out(context, kind);
    return;
  }
  context.app.leave = Warned{kind};
  context.run_script(View::Bar, bar_unsent_script(unsent_text(held)));
}

}  // namespace

bool is_unlocked(const AppState& app, Instant now) {
  if (!app.config) return true;
  return app.unlocked_until.has_value() && now < *app.unlocked_until;
}

void on_leave_request(StepContext& context, LeaveKind kind) {
  AppState& app = context.app;
  if (!is_unlocked(app, context.now())) {
    context.run_script(View::Bar, bar_reset_script());
    return;
  }
  if (portal_view_on_portal(app)) {
    app.leave = AwaitingHeld{kind, context.now()};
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
  decide_waiting_leave(context);
}

void decide_waiting_leave(StepContext& context) {
  const auto* waiting = std::get_if<AwaitingHeld>(&context.app.leave);
  if (waiting == nullptr) return;
  decide(context, waiting->kind, context.app.state.held.size());
}

void on_exit_anyway(StepContext& context) {
  AppState& app = context.app;
  const auto* warned = std::get_if<Warned>(&app.leave);
  // While locked the warning stays recorded; the invigilator must unlock again.
  if (warned == nullptr || !is_unlocked(app, context.now())) {
    context.run_script(View::Bar, bar_reset_script());
    return;
  }
  const LeaveKind kind = warned->kind;
  app.leave = NoLeave{};
  carry_out(context, kind);
}

void on_cancel(StepContext& context) {
  AppState& app = context.app;
  app.unlocked_until.reset();
  app.leave = NoLeave{};
  // The setup page of a change of school is left for the portal: a form whose Save would do
  // nothing must not stay on screen.
  if (app.setup_permission) go_home(context);
  // The invigilator is done at the bar: the keys go back to the portal.
  context.focus(View::Portal);
}

}  // namespace qv
