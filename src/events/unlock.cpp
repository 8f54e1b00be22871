#include "events/unlock.h"

#include "config/pin.h"
#include "events/scripts.h"

namespace qv {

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

}  // namespace qv
