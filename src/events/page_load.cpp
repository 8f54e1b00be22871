#include "events/page_load.h"

#include <string>

#include "app/local_pages.h"
#include "events/addresses.h"
#include "events/scripts.h"
#include "events/setup.h"
#include "events/view_policy.h"

namespace qv {

void on_portal_committed(StepContext& context, std::string_view address) {
  AppState& app = context.app;
  const std::string& origin = context.env.origin;
  setup_document_committed(app, address);
  if (portal_may_open(app, origin, address)) {
    app.portal_document = std::string(address);
    return;
  }
  const auto& last = app.portal_document;
  context.open_address(View::Portal, last && portal_may_open(app, origin, *last)
                                         ? *last
                                         : local_page(origin, connect_path));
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
