#include "events/page_load.h"

#include <string>

#include "config/files.h"
#include "events/addresses.h"
#include "events/scripts.h"
#include "events/setup_permission.h"
#include "events/view_policy.h"

namespace qv {

void on_portal_committed(HandlerContext& context, std::string_view address) {
  std::string restore;
  {
    auto app = context.app->take();
    setup_document_committed(*app, address);
    if (portal_may_show(*app, context.host.origin, address)) {
      app->portal_document = std::string(address);
      return;
    }
    const auto& last = app->portal_document;
    restore = last && portal_may_show(*app, context.host.origin, *last)
                  ? *last
                  : local_page(context.host, "/connect");
  }
  context.host.open_address(View::Portal, restore);
}

void on_portal_loaded(HandlerContext& context, std::string_view address) {
  bool first_since_setup = false;
  {
    auto app = context.app->take();
    // Local pages and other sites are not recorded.
    if (!on_portal(*app, address)) return;
    // Saved on every load on the portal, also when the address has not changed.
    app->state.last_url = std::string(address);
    save_state(app->user_dir, app->state);
    first_since_setup = !app->update_checked;
    app->update_checked = true;
  }
  context.host.run_script(View::Portal, held_scan_script(ScanReason::Load));
  context.last_held_scan = context.host.now();
  if (first_since_setup) context.host.run_script(View::Portal, update_check_script());
}

}  // namespace qv
