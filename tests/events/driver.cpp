/*
 * Stands in for the window and its views so that the event code can run without a browser. The
 * constructor fills in the host's callbacks: those that act on a view or device append their
 * arguments to recorded, while client_area and now answer with a fixed size and the hand-moved
 * clock. send() lets handle_event work on the state, then has apply_step carry out the result on
 * this host and control.
 */
#include "driver.h"

#include <cstdlib>

#include "config/setup.h"
#include "events/handle_event.h"
#include "kiosk/run_step.h"

namespace qv::testing {

// The callbacks capture this, so the driver must stay where it was built; its deleted copy
// operations see to that.
Driver::Driver(std::string machine_dir, std::string user_dir, Instant now) : now_(now) {
  app.machine_dir = std::move(machine_dir);
  app.user_dir = std::move(user_dir);
  // Counts the start as a scan, so the next is due only more than 20 s later.
  app.last_held_scan = now;
  host_.origin = origin;
  host_.run_script = [this](View view, std::string_view script) {
    recorded.scripts.emplace_back(view, std::string(script));
  };
  host_.run_own_script = [this](View view, std::string_view script) {
    recorded.own_scripts.emplace_back(view, std::string(script));
  };
  host_.set_zoom = [this](int percent) { recorded.zooms.push_back(percent); };
  host_.set_screen_reader = [this](bool on) { recorded.screen_readers.push_back(on); };
  host_.set_spell_check = [this](bool on, std::string_view language) {
    recorded.spell_checks.push_back(on ? "on " + std::string(language) : "off");
  };
  host_.set_portal_style = [this](std::string_view css, std::string_view top_css) {
    recorded.styles.push_back(std::string(css) + std::string(top_css));
  };
  host_.open_address = [this](View view, std::string_view address) {
    recorded.opened.emplace_back(view, std::string(address));
  };
  host_.restart_view = [this](View view, std::string_view address) {
    recorded.restarted.emplace_back(view, std::string(address));
  };
  host_.set_bounds = [this](View view, Bounds bounds) { recorded.bounds.emplace_back(view, bounds); };
  host_.focus = [this](View view) { recorded.focused.push_back(view); };
  host_.dismiss = [this](View view) { recorded.dismissed.push_back(view); };
  host_.report = [this](std::string_view line) { recorded.reports.emplace_back(line); };
  host_.answer_media = [this](std::uint64_t id, bool allow) {
    recorded.media_answers.emplace_back(id, allow);
  };
  host_.stop_capture = [this](Device device) { recorded.stopped.push_back(device); };
  host_.set_sound = [this](Sound sound) { recorded.sounds.push_back(sound); };
  host_.client_area = [] { return ClientArea{1280, 800, 1}; };
  host_.now = [this] { return now_; };
}

Step Driver::send(const LoopEvent& event) {
  const StepEnv env{now_, origin, store_config};
  Step step = handle_event(app, event, env);
  // A wake-up at exactly now_ counts as already due too. It aborts instead of using a gtest check
  // because the driver also runs outside the unit tests.
  if (step.wake_at && *step.wake_at <= now_) std::abort();
  apply_step(host_, app, step, control);
  return step;
}

}  // namespace qv::testing
