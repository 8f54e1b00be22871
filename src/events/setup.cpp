#include "events/setup.h"

#include <string>
#include <utility>

#include "config/setup.h"
#include "events/addresses.h"
#include "events/messages.h"
#include "events/scripts.h"
#include "events/setup_permission.h"

namespace qv {

void open_setup_page(StepContext& context) {
  AppState& app = context.app;
  const std::string& origin = context.env.origin;
  context.open_address(View::Portal,
                       app.config ? grant_setup(app, origin) : local_page(origin, "/setup"));
}

void on_setup_message(StepContext& context, const PortalMessage& message) {
  if (setup_sender_accepted(context.app, context.env.origin, message.url)) {
    apply_setup(context, message.value);
  }
}

void apply_setup(StepContext& context, const nlohmann::json& message) {
  Result<Config> config = new_config(text_member(message, "school"), text_member(message, "pin"),
                                     text_member(message, "confirm"));
  if (!config) {
    context.run_script(View::Portal, setup_error_script(config.error()));
    return;
  }

  AppState& app = context.app;
  if (Result<void> stored = context.env.store_config(app.machine_dir, app.user_dir, *config);
      !stored) {
    context.run_script(View::Portal, setup_error_script(stored.error()));
    return;
  }

  app.config = std::move(*config);
  app.setup_served = false;
  // The change of school's permission ends with the setup it led to.
  end_setup(app);
  app.update_checked = false;
  app.update_notice.reset();
  app.leave = without_unlock(app.leave);
  app.state.held.clear();
  app.state.last_url.reset();
  context.save_state();

  // The bar shows the new school; the connect page waits for the new portal and opens it.
  const std::string& origin = context.env.origin;
  context.open_address(View::Bar, local_page(origin, "/bar"));
  context.open_address(View::Portal, local_page(origin, "/connect"));
}

}  // namespace qv
