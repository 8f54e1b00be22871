#pragma once
// The one handler the event loop calls for every event of the running kiosk.
#include <memory>

#include "app/app_event.h"
#include "app/app_state.h"
#include "app/host.h"

namespace qv {

// What handle_event holds for the whole run.
struct HandlerContext {
  Host host;
  std::shared_ptr<SharedState> app;
  Instant last_held_scan;  // the last run of the held scan script
};

// Sets the wait deadline to now + 2 s, then acts on the event (may set control to exit).
void handle_event(HandlerContext& context, const LoopEvent& event, LoopControl& control);

}  // namespace qv
