#include "events/tick.h"

#include <optional>
#include <utility>

#include "events/addresses.h"
#include "events/guard.h"
#include "events/scripts.h"

namespace qv {

void tick(StepContext& context) {
  AppState& app = context.app;
  const Instant now = context.now();
  const bool overdue = app.pending_leave && now - app.pending_leave->second > leave_answer_wait;

  if (portal_view_on_portal(app) && now - app.last_held_scan > held_scan_period) {
    context.run_script(View::Portal, held_scan_script(ScanReason::Tick));
    app.last_held_scan = now;
  }

  if (!overdue) return;
  // The portal did not answer in time: the list from its last answer counts.
  const auto waiting = std::exchange(app.pending_leave, std::nullopt);
  warn_or_leave(context, waiting->first, app.state.held.size());
}

}  // namespace qv
