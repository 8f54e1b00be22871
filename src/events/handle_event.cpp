#include "events/handle_event.h"

#include <chrono>

#include "events/messages.h"
#include "events/page_load.h"
#include "events/recovery.h"
#include "events/relayout.h"
#include "events/tick.h"

namespace qv {

namespace {

// The loop wakes the handler at the latest this long after its last event: the tick.
constexpr std::chrono::seconds wake_up_after{2};

template <class... Handlers>
struct Dispatch : Handlers... {
  using Handlers::operator()...;
};
// Spelled out for compilers without class template argument deduction for aggregates.
template <class... Handlers>
Dispatch(Handlers...) -> Dispatch<Handlers...>;

}  // namespace

void handle_event(HandlerContext& context, const LoopEvent& event, LoopControl& control) {
  control.wait_until(context.host.now() + wake_up_after);
  // A bar resting after repeated crashes opens again with the first event after its rest, so a
  // page that floods the loop with messages cannot keep the invigilator's bar away.
  reopen_rested_bar(context);
  std::visit(
      Dispatch{
          [&](const LoopStarted&) { context.host.focus(View::Portal); },
          [&](const DeadlinePassed&) { tick(context, control); },
          [&](const WindowResized&) { relayout(context); },
          [&](const ScaleChanged&) { relayout(context); },
          [&](const CloseRequested&) {
            // Only a kiosk that is not set up yet may be closed with the window.
            bool configured = false;
            {
              auto app = context.app->take();
              configured = app->config.has_value();
            }
            if (!configured) control.exit();
          },
          [&](const BarMessage& message) { on_bar_message(context, control, message); },
          [&](const PortalMessage& message) { on_portal_message(context, control, message); },
          [&](const PortalLoaded& loaded) { on_portal_loaded(context, loaded.url); },
          [&](const PortalCommitted& shown) { on_portal_committed(context, shown.url); },
          [&](const ViewCrashed& crashed) { on_view_crashed(context, crashed.view); },
      },
      event);
}

}  // namespace qv
