#pragma once
// The screen reader the invigilator grants (Orca on Linux). It reads the portal for the
// candidate, and it has modes that take every key before any view sees them (its learn mode,
// its find and list windows, whatever its key bindings offer) and speak them. So it runs only
// while the bar is not in use: from the moment the bar takes the keyboard focus until the bar
// is done (events/bar_use.h) it does not run at all, and nothing of it can hold or speak the
// invigilator's PIN; it starts again afresh, in none of its modes, when the bar is done.
#include "app/app_state.h"
#include "events/step_context.h"

namespace qv {

// Whether the screen reader should run now: granted, and the bar not in use.
bool screen_reader_wanted(const AppState& app);

// Tells the host to start or end the screen reader when what is wanted differs from what it
// was last told. Called at the end of every step.
void settle_screen_reader(StepContext& context);

}  // namespace qv
