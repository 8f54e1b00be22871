#include "events/unlock.h"

#include <optional>
#include <string>
#include <utility>

#include "config/pin.h"
#include "events/addresses.h"
#include "events/guard.h"
#include "events/scripts.h"
#include "events/setup.h"
#include "events/setup_permission.h"

namespace qv {

bool is_unlocked(const AppState& app, Instant now) {
  if (!app.config) return true;
  return app.unlocked_until.has_value() && now < *app.unlocked_until;
}

void on_pin(StepContext& context, std::string_view typed) {
  AppState& app = context.app;
  const Instant now = context.now();
  std::string_view answer;
  if (app.pin_locked_until && now < *app.pin_locked_until) {
    // The PIN is not looked at, nothing is counted and the lock-out is not extended.
    answer = pin_locked_out_script();
  } else if (!app.config || verify_pin(*app.config, typed)) {
    app.wrong_pins = 0;
    app.unlocked_until = now + unlock_period;
    answer = bar_unlocked_script();
  } else {
    app.wrong_pins += 1;
    if (app.wrong_pins >= wrong_pins_before_lockout) {
      app.wrong_pins = 0;
      app.pin_locked_until = now + pin_lockout_period;
    }
    answer = pin_wrong_script();
  }
  context.run_script(View::Bar, answer);
}

void on_leave_request(StepContext& context, LeaveKind kind) {
  if (!is_unlocked(context.app, context.now())) {
    context.run_script(View::Bar, bar_reset_script());
    return;
  }
  request_leave(context, kind);
}

void on_exit_anyway(StepContext& context) {
  std::optional<LeaveKind> kind;
  // While locked the warning stays recorded; the invigilator must unlock again.
  if (is_unlocked(context.app, context.now())) {
    kind = std::exchange(context.app.unsent_warned, std::nullopt);
  }
  if (!kind) {
    context.run_script(View::Bar, bar_reset_script());
    return;
  }
  leave(context, *kind);
}

void lock(AppState& app) {
  app.unlocked_until.reset();
  app.unsent_warned.reset();
  app.pending_leave.reset();
}

void on_cancel(StepContext& context) {
  lock(context.app);
  end_setup(context.app);
}

void on_home(StepContext& context) {
  AppState& app = context.app;
  if (!app.config) return;
  end_setup(app);
  app.pending_target = app.config->portal + "/";
  context.open_address(View::Portal, local_page(context.env.origin, "/connect"));
}

void leave(StepContext& context, LeaveKind kind) {
  if (kind == LeaveKind::Exit) {
    context.exit();
    return;
  }
  context.app.unlocked_until.reset();
  context.app.unsent_warned.reset();
  context.run_script(View::Bar, bar_reset_script());
  open_setup_page(context);
}

}  // namespace qv
