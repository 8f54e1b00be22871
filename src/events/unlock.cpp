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

void on_pin(HandlerContext& context, std::string_view typed) {
  std::string_view answer;
  {
    auto app = context.app->take();
    const Instant now = context.host.now();
    if (app->pin_locked_until && now < *app->pin_locked_until) {
      // The PIN is not looked at, nothing is counted and the lock-out is not extended.
      answer = pin_locked_out_script();
    } else if (!app->config || verify_pin(*app->config, typed)) {
      app->wrong_pins = 0;
      app->unlocked_until = now + unlock_period;
      answer = bar_unlocked_script();
    } else {
      app->wrong_pins += 1;
      if (app->wrong_pins >= wrong_pins_before_lockout) {
        app->wrong_pins = 0;
        app->pin_locked_until = now + pin_lockout_period;
      }
      answer = pin_wrong_script();
    }
  }
  context.host.run_script(View::Bar, answer);
}

void on_leave_request(HandlerContext& context, LoopControl& control, LeaveKind kind) {
  bool unlocked = false;
  {
    auto app = context.app->take();
    unlocked = is_unlocked(*app, context.host.now());
  }
  if (!unlocked) {
    context.host.run_script(View::Bar, bar_reset_script());
    return;
  }
  request_leave(context, control, kind);
}

void on_exit_anyway(HandlerContext& context, LoopControl& control) {
  bool unlocked = false;
  std::optional<LeaveKind> kind;
  {
    auto app = context.app->take();
    unlocked = is_unlocked(*app, context.host.now());
    // While locked the warning stays recorded; the invigilator must unlock again.
    if (unlocked) kind = std::exchange(app->unsent_warned, std::nullopt);
  }
  if (!kind) {
    context.host.run_script(View::Bar, bar_reset_script());
    return;
  }
  leave(context, control, *kind);
}

void lock(AppState& app) {
  app.unlocked_until.reset();
  app.unsent_warned.reset();
  app.pending_leave.reset();
}

void on_cancel(HandlerContext& context) {
  auto app = context.app->take();
  lock(*app);
  end_setup(*app);
}

void on_home(HandlerContext& context) {
  {
    auto app = context.app->take();
    if (!app->config) return;
    end_setup(*app);
    app->pending_target = app->config->portal + "/";
  }
  context.host.open_address(View::Portal, local_page(context.host, "/connect"));
}

void leave(HandlerContext& context, LoopControl& control, LeaveKind kind) {
  if (kind == LeaveKind::Exit) {
    control.exit();
    return;
  }
  {
    auto app = context.app->take();
    app->unlocked_until.reset();
    app->unsent_warned.reset();
  }
  context.host.run_script(View::Bar, bar_reset_script());
  open_setup_page(context);
}

}  // namespace qv
