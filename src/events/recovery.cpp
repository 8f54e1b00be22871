#include "events/recovery.h"

#include "events/addresses.h"
#include "events/setup_permission.h"
#include "events/unlock.h"

namespace qv {

bool record_crash(CrashRecord& record, Instant now) {
  while (!record.recent.empty() && now - record.recent.front() >= crash_window) {
    record.recent.pop_front();
  }
  record.recent.push_back(now);
  return record.recent.size() >= crashes_before_rest;
}

void on_view_crashed(HandlerContext& context, View view) {
  const Instant now = context.host.now();
  if (view == View::Portal) {
    {
      auto app = context.app->take();
      // The setup page, if it was shown, is gone with the document.
      end_setup(*app);
      if (record_crash(app->portal_crashes, now)) app->connect_pause = crash_rest;
    }
    context.host.open_address(View::Portal, local_page(context.host, "/connect"));
    return;
  }
  bool rest = false;
  {
    auto app = context.app->take();
    // A bar shown anew is locked: the invigilator unlocks again.
    lock(*app);
    rest = record_crash(app->bar_crashes, now);
    if (rest) app->bar_reopen_at = now + crash_rest;
  }
  if (!rest) context.host.open_address(View::Bar, local_page(context.host, "/bar"));
}

void reopen_rested_bar(HandlerContext& context) {
  {
    auto app = context.app->take();
    if (!app->bar_reopen_at || context.host.now() < *app->bar_reopen_at) return;
    app->bar_reopen_at.reset();
  }
  context.host.open_address(View::Bar, local_page(context.host, "/bar"));
}

}  // namespace qv
