#pragma once
// The one step of the running kiosk: the state and an event in, the effects out.
#include "app/app_event.h"
#include "app/app_state.h"
#include "app/effects.h"
#include "events/step_context.h"

namespace qv {

// Acts on the event at env.now: first does what is due by then (events/deadlines.h), then
// handles the event, then does what the event made due; changes the state and returns what the
// loop must carry out, with the state's earliest deadline, always later than env.now, as the
// next wake-up.
Step handle_event(AppState& app, const LoopEvent& event, const StepEnv& env);

}  // namespace qv
