#include "events/handle_event.h"

#include "base/overloaded.h"
#include "events/access.h"
#include "events/bar_use.h"
#include "events/deadlines.h"
#include "events/media.h"
#include "events/messages.h"
#include "events/navigation.h"
#include "events/page_load.h"
#include "events/recovery.h"
#include "events/refusals.h"
#include "events/relayout.h"
#include "events/screen_reader.h"

namespace qv {

Step handle_event(AppState& app, const LoopEvent& event, const StepEnv& env) {
  Step step;
  StepContext context{app, env, step};
  // What fell due before this event happened first, whatever the event is.
  do_what_is_due(context);
  std::visit(
      Overloaded{
          [&](const LoopStarted&) {
            apply_access_at_start(context);
            step.effects.emplace_back(Focus{View::Portal});
          },
          [&](const DeadlinePassed&) {},
          [&](const WindowResized& resized) { relayout(context, resized.area); },
          [&](const ScaleChanged& changed) { relayout(context, changed.area); },
          [&](const CloseRequested&) {
            // Only a kiosk that is not set up yet may be closed with the window.
            if (!app.config) context.exit();
          },
          [&](const ZoomKey& key) { on_zoom_key(context, key.direction); },
          [&](const BarMessage& message) { on_bar_message(context, message); },
          [&](const PortalMessage& message) { on_portal_message(context, message); },
          [&](const PortalLoaded& loaded) { on_portal_loaded(context, loaded.url); },
          [&](const ViewCommitted& shown) {
            on_committed(context, shown.view, shown.url, shown.answered);
          },
          [&](const NavigationFailed& failed) { on_load_failed(context, failed); },
          [&](const ViewCrashed& crashed) { on_view_crashed(context, crashed.view); },
          [&](const ViewUnresponsive& hung) { on_view_unresponsive(context, hung.view); },
          [&](const ViewFocus& focus) { on_view_focus(context, focus.view, focus.focused); },
          [&](const MediaRequested& request) { on_media_requested(context, request); },
          [&](const CaptureChanged& changed) { on_capture_changed(context, changed); },
      },
      event);
  // What the event itself made due (the portal view back on the portal long after its last
  // held scan) is done now too: the loop never wakes for an instant already past.
  if (!step.exit) do_what_is_due(context);
  // Whatever the event changed, the screen reader runs only while it is granted and the bar
  // is not in use.
  settle_screen_reader(context);
  step.wake_at = next_deadline(app);
  return step;
}

}  // namespace qv
