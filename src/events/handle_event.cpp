#include "events/handle_event.h"

#include <chrono>

#include "base/overloaded.h"
#include "events/messages.h"
#include "events/page_load.h"
#include "events/recovery.h"
#include "events/relayout.h"
#include "events/tick.h"

namespace qv {

namespace {

// The loop wakes the handler at the latest this long after its last event: the tick.
constexpr std::chrono::seconds wake_up_after{2};

}  // namespace

Step handle_event(AppState& app, const LoopEvent& event, const StepEnv& env) {
  Step step;
  step.wake_at = env.now + wake_up_after;
  StepContext context{app, env, step};
  // A bar resting after repeated crashes opens again with the first event after its rest, so a
  // page that floods the loop with messages cannot keep the invigilator's bar away.
  reopen_rested_bar(context);
  std::visit(
      Overloaded{
          [&](const LoopStarted&) { step.effects.emplace_back(Focus{View::Portal}); },
          [&](const DeadlinePassed&) { tick(context); },
          [&](const WindowResized& resized) { relayout(context, resized.area); },
          [&](const ScaleChanged& changed) { relayout(context, changed.area); },
          [&](const CloseRequested&) {
            // Only a kiosk that is not set up yet may be closed with the window.
            if (!app.config) context.exit();
          },
          [&](const BarMessage& message) { on_bar_message(context, message); },
          [&](const PortalMessage& message) { on_portal_message(context, message); },
          [&](const PortalLoaded& loaded) { on_portal_loaded(context, loaded.url); },
          [&](const PortalCommitted& shown) { on_portal_committed(context, shown.url); },
          [&](const ViewCrashed& crashed) { on_view_crashed(context, crashed.view); },
      },
      event);
  return step;
}

}  // namespace qv
