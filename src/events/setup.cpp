#include "events/setup.h"

#include <string>
#include <utility>

#include "config/files.h"
#include "config/setup.h"
#include "events/addresses.h"
#include "events/messages.h"
#include "events/scripts.h"
#include "events/setup_permission.h"

namespace qv {

void open_setup_page(HandlerContext& context) {
  std::string address;
  {
    auto app = context.app->take();
    address = app->config ? grant_setup(*app, context.host.origin)
                          : local_page(context.host, "/setup");
  }
  context.host.open_address(View::Portal, address);
}

void on_setup_message(HandlerContext& context, const PortalMessage& message) {
  bool accepted = false;
  {
    auto app = context.app->take();
    accepted = setup_sender_accepted(*app, context.host.origin, message.url);
  }
  if (accepted) apply_setup(context, message.value);
}

void apply_setup(HandlerContext& context, const nlohmann::json& message) {
  Result<Config> config = new_config(text_member(message, "school"), text_member(message, "pin"),
                                     text_member(message, "confirm"));
  if (!config) {
    context.host.run_script(View::Portal, setup_error_script(config.error()));
    return;
  }

  std::string machine_dir;
  std::string user_dir;
  {
    auto app = context.app->take();
    machine_dir = app->machine_dir;
    user_dir = app->user_dir;
  }
  if (Result<void> stored = store_config(machine_dir, user_dir, *config); !stored) {
    context.host.run_script(View::Portal, setup_error_script(stored.error()));
    return;
  }

  {
    auto app = context.app->take();
    app->config = std::move(*config);
    app->setup_served = false;
    // The change of school's permission ends with the setup it led to.
    end_setup(*app);
    app->update_checked = false;
    app->update_notice.reset();
    app->unlocked_until.reset();
    app->state.held.clear();
    app->state.last_url.reset();
    save_state(app->user_dir, app->state);
  }

  // The bar shows the new school; the connect page waits for the new portal and opens it.
  context.host.open_address(View::Bar, local_page(context.host, "/bar"));
  context.host.open_address(View::Portal, local_page(context.host, "/connect"));
}

}  // namespace qv
