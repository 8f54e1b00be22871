#include "events/tick.h"

#include <optional>
#include <utility>

#include "events/addresses.h"
#include "events/guard.h"
#include "events/scripts.h"

namespace qv {

void tick(HandlerContext& context, LoopControl& control) {
  const bool on_portal = portal_view_on_portal(context);
  bool overdue = false;
  {
    auto app = context.app->take();
    overdue = app->pending_leave &&
              context.host.now() - app->pending_leave->second > leave_answer_wait;
  }

  if (on_portal && context.host.now() - context.last_held_scan > held_scan_period) {
    context.host.run_script(View::Portal, held_scan_script(ScanReason::Tick));
    context.last_held_scan = context.host.now();
  }

  if (!overdue) return;
  // The portal did not answer in time: the list from its last answer counts.
  std::optional<std::pair<LeaveKind, Instant>> waiting;
  std::size_t count = 0;
  {
    auto app = context.app->take();
    waiting = std::exchange(app->pending_leave, std::nullopt);
    count = app->state.held.size();
  }
  if (waiting) warn_or_leave(context, control, waiting->first, count);
}

}  // namespace qv
