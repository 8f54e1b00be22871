#pragma once
// The one step of the running kiosk: the state and an event in, the effects out.
#include "app/app_event.h"
#include "app/app_state.h"
#include "app/effects.h"
#include "events/step_context.h"

namespace qv {

// Acts on the event at env.now: changes the state and returns what the loop must carry out,
// waking the step again 2 s later at the latest.
Step handle_event(AppState& app, const LoopEvent& event, const StepEnv& env);

}  // namespace qv
