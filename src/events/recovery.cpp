#include "events/recovery.h"

#include "app/local_pages.h"
#include "events/addresses.h"
#include "events/media.h"
#include "events/setup.h"

namespace qv {

bool record_crash(CrashRecord& record, Instant now) {
  while (!record.recent.empty() && now - record.recent.front() >= crash_window) {
    record.recent.pop_front();
  }
  record.recent.push_back(now);
  return record.recent.size() >= crashes_before_rest;
}

void on_view_crashed(StepContext& context, View view) {
  AppState& app = context.app;
  const Instant now = context.now();
  // Whatever the host was opening there is gone with the process.
  host_navigation(app, view).reset();
  if (view == View::Portal) {
    // The setup page, if it was shown, is gone with the document.
    end_setup(app);
    // So are its requests and captures.
    app.media.microphone_live = false;
    app.media.camera_live = false;
    drop_waiting_media(context);
    if (record_crash(app.portal_crashes, now)) app.connect_pause = crash_rest;
    context.open_address(View::Portal, local_page(context.env.origin, connect_path));
    return;
  }
  // A bar shown anew is locked, with no leave under way: the invigilator unlocks again.
  app.unlocked_until.reset();
  app.leave = NoLeave{};
  if (record_crash(app.bar_crashes, now)) {
    app.bar_reopen_at = now + crash_rest;
    return;
  }
  context.open_address(View::Bar, local_page(context.env.origin, bar_path));
}

void reopen_rested_bar(StepContext& context) {
  context.app.bar_reopen_at.reset();
  context.open_address(View::Bar, local_page(context.env.origin, bar_path));
}

}  // namespace qv
