/*
 * Queues the held scan when it is due, then lets an overdue leave be decided.
 */
#include "events/tick.h"

#include "events/addresses.h"
#include "events/leave.h"
#include "events/scripts.h"

namespace qv {

void tick(StepContext& context) {
  AppState& app = context.app;
  const Instant now = context.now();
  // At exactly 20 s the scan still waits for a later tick.
  if (portal_view_on_portal(app) && now - app.last_held_scan > held_scan_period) {
    context.run_script(View::Portal, held_scan_script(ScanReason::Tick));
    app.last_held_scan = now;
  }
  decide_overdue_leave(context);
}

}  // namespace qv
