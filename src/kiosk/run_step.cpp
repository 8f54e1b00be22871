/*
 * Joins the event handler to the platform's host. take_step gathers what the handler needs from
 * outside, namely the time, the pages' origin and the way to store a configuration, and returns a
 * Step; apply_step later turns that step's effects into host calls. Between the two, other steps
 * may already have been taken, so effects carry their own data.
 */
#include "kiosk/run_step.h"

#include <variant>

#include "base/overloaded.h"
#include "config/files.h"
#include "config/setup.h"
#include "events/handle_event.h"

namespace qv {

Step take_step(Host& host, AppState& app, const LoopEvent& event) {
  const StepEnv env{host.now(), host.origin, store_config};
  // The window posts its size and scale changes bare; they carry the client area as it is when
  // they are handled, after any later change the window made to itself.
  if (std::holds_alternative<WindowResized>(event)) {
    // The area is read here and not when the event was posted, so two size changes waiting
    // together both bring the newest one.
    return handle_event(app, WindowResized{host.client_area()}, env);
  }
  if (std::holds_alternative<ScaleChanged>(event)) {
    return handle_event(app, ScaleChanged{host.client_area()}, env);
  }
  return handle_event(app, event, env);
}

// The state is const here: effects reach the host, the disk and the loop control, but do not alter
// the state directly.
void apply_step(Host& host, const AppState& app, const Step& step, LoopControl& control) {
  for (const Effect& effect : step.effects) {
    // Every kind of effect needs a handler in this list, or the visit does not compile.
    std::visit(Overloaded{
                   [&](const RunScript& e) {
                     if (e.own_world) {
                       // A shell without a world of its own runs nothing there.
                       if (host.run_own_script) host.run_own_script(e.view, e.script);
                     } else {
                       host.run_script(e.view, e.script);
                     }
                   },
                   [&](const OpenAddress& e) { host.open_address(e.view, e.address); },
                   [&](const RestartView& e) { host.restart_view(e.view, e.address); },
                   [&](const PlaceView& e) { host.set_bounds(e.view, e.bounds); },
                   [&](const Focus& e) { host.focus(e.view); },
                   [&](const Dismiss& e) { host.dismiss(e.view); },
                   [&](const Report& e) { host.report(e.line); },
                   [&](const SaveState& e) { save_state(app.user_dir, e.state); },
                   [&](const SetZoom& e) {
                     // Operations tested like this one are optional, and a host without them skips
                     // the effect; those called without a test must be supplied by every host.
                     if (host.set_zoom) host.set_zoom(e.percent);
                   },
                   [&](const SetPortalStyle& e) {
                     if (host.set_portal_style) host.set_portal_style(e.css, e.top_css);
                   },
                   [&](const AnswerMedia& e) { host.answer_media(e.id, e.allow); },
                   [&](const StopCapture& e) { host.stop_capture(e.device); },
                   [&](const SetSound& e) { host.set_sound(e.sound); },
                   [&](const SetScreenReader& e) {
                     if (host.set_screen_reader) host.set_screen_reader(e.on);
                   },
                   [&](const SetSpellCheck& e) {
                     if (host.set_spell_check) host.set_spell_check(e.on, e.language);
                   },
               },
               effect);
  }
  // The wake-up is replaced after every step, even one with no effects, so the latest step applied
  // decides how long the loop waits.
  control.wait_until(step.wake_at);
  if (step.exit) control.exit();
}

}  // namespace qv
