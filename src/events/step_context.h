#pragma once
// What every flow of the step works with: the state, what the step knows of the world, and the
// step being built.
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "app/app_state.h"
#include "app/effects.h"
#include "base/result.h"
#include "config/records.h"

namespace qv {

// Stores a new configuration in the data folders (machine folder first, else user folder).
using ConfigStore = std::function<Result<void>(const std::string& machine_dir,
                                               const std::string& user_dir, const Config&)>;

// The world as a step sees it. The configuration store is called within the step, not made an
// effect: its answer decides what the step does next (the setup page is shown the reason it
// failed), and only the setup flow calls it.
struct StepEnv {
  Instant now;
  // The local pages origin as this platform's views address it:
  // "qvexam://localhost" on Linux, "http://qvexam.localhost" on Windows.
  std::string origin;
  ConfigStore store_config;
};

// One step in progress: the flows change the state and add effects in the order they must be
// carried out.
struct StepContext {
  AppState& app;
  const StepEnv& env;
  Step& step;

  // The time of the event being handled.
  Instant now() const { return env.now; }
  // Adds a script to run in the view.
  void run_script(View view, std::string_view script) {
    step.effects.emplace_back(RunScript{view, std::string(script)});
  }
  // Adds a navigation of the view: the host's own from now on (events/navigation.h).
  // The bar no longer waits for its first page once the host opens one there.
  void open_address(View view, std::string address) {
    if (view == View::Bar) app.bar_start_at.reset();
    auto& navigation = host_navigation(app, view);
    const bool again = navigation && navigation->address == address;
    navigation = HostNavigation{address};
    navigation->reopened = again;
    step.effects.emplace_back(OpenAddress{view, std::move(address)});
  }
  // Adds the end of the view's web process and the navigation again in a new one.
  void restart_view(View view, std::string address) {
    host_navigation(app, view) = HostNavigation{address, /*restarted=*/true};
    step.effects.emplace_back(RestartView{view, std::move(address)});
  }
  // Adds a move of the keyboard focus to the view.
  void focus(View view) { step.effects.emplace_back(Focus{view}); }
  // Adds a line for the error output.
  void report(std::string line) { step.effects.emplace_back(Report{std::move(line)}); }
  // Adds a save of the run state as it is now.
  void save_state() { step.effects.emplace_back(SaveState{app.state}); }
  // Ends the run once the effects are carried out; final.
  void exit() { step.exit = true; }
};

}  // namespace qv
