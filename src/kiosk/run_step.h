#pragma once
// The loop's side of a step: the step is taken on the state, then its effects are carried out.
#include "app/app_event.h"
#include "app/app_state.h"
#include "app/effects.h"
#include "app/host.h"

namespace qv {

// Takes one step for the event at host.now() (a size or scale change with the client area
// read now). Changes the state only; the views are not touched.
Step take_step(Host& host, AppState& app, const LoopEvent& event);

// Carries out the step's effects in order (saves go to app.user_dir), then sets the loop's
// next wake-up and, when the step ends the run, the exit.
void apply_step(Host& host, const AppState& app, const Step& step, LoopControl& control);

}  // namespace qv
