#include "events/page_load.h"

#include <string>

#include "app/addresses.h"
#include "app/local_pages.h"
#include "events/addresses.h"
#include "events/media.h"
#include "events/navigation.h"
#include "events/refusals.h"
#include "events/scripts.h"
#include "events/setup.h"

namespace qv {
namespace {

void on_portal_committed(StepContext& context, std::string_view address, bool host_opened,
                         bool answered) {
  AppState& app = context.app;
  const std::string& origin = context.env.origin;
  // The page handler gave the connect page that the host opened the target and pause; they
  // are spent now, and no page that opens the connect page itself can spend them.
  if (host_opened && local_path(address, origin) == connect_path) {
    app.pending_target.reset();
    app.connect_pause.reset();
  }
  setup_document_committed(app, address);
  // The document that asked for a device is gone; the kiosk's volume holds for the new one.
  drop_waiting_media(context);
  if (app.media.sound != Sound{}) context.step.effects.emplace_back(SetSound{app.media.sound});
  if (answered && may_show(app, origin, View::Portal, address)) {
    app.portal_document = std::string(address);
    on_document_shown(app, address, host_opened);
    return;
  }
  replace_refused_document(context, address);
}

}  // namespace

void open_waiting_bar(StepContext& context) {
  if (!context.app.bar_start_at) return;
  context.app.bar_start_at.reset();
  context.open_address(View::Bar, local_page(context.env.origin, bar_path));
}

void on_committed(StepContext& context, View view, std::string_view address, bool answered) {
  const auto& host = host_navigation(context.app, view);
  const bool host_opened = host && host->address == address;
  on_view_committed(context, view, address);
  if (view == View::Portal) {
    on_portal_committed(context, address, host_opened, answered);
    open_waiting_bar(context);
    return;
  }
  const std::string& origin = context.env.origin;
  if (!answered || !may_show(context.app, origin, View::Bar, address)) {
    context.open_address(View::Bar, local_page(origin, bar_path));
  }
}

void on_portal_loaded(StepContext& context, std::string_view address) {
  AppState& app = context.app;
  // Local pages and other sites are not recorded.
  if (!on_portal(app, address)) return;
  // Saved on every load on the portal, also when the address has not changed.
  app.state.last_url = std::string(address);
  context.save_state();
  const bool first_since_setup = !app.update_checked;
  app.update_checked = true;
  context.run_script(View::Portal, held_scan_script(ScanReason::Load));
  app.last_held_scan = context.now();
  if (first_since_setup) context.run_script(View::Portal, update_check_script());
}

}  // namespace qv
