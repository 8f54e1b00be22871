#include "events/setup.h"

#include <string>
#include <utility>

#include "app/addresses.h"
#include "app/local_pages.h"
#include "config/pin.h"
#include "config/setup.h"
#include "config/sign_in.h"
#include "events/addresses.h"
#include "events/messages.h"
#include "events/scripts.h"

namespace qv {

void open_setup_page(StepContext& context) {
  AppState& app = context.app;
  const std::string& origin = context.env.origin;
  context.open_address(View::Portal,
                       app.config ? grant_setup(app, origin) : local_page(origin, setup_path));
}

void on_setup_message(StepContext& context, const PortalMessage& message) {
  if (setup_sender_accepted(context.app, context.env.origin, message.url)) {
    apply_setup(context, message.value);
  }
}

void apply_setup(StepContext& context, const nlohmann::json& message) {
  // The whole configuration, the sign-in hosts' field included: an empty field sets none.
  Result<Config> config =
      new_config(text_member(message, "school"), text_member(message, "pin"),
                 text_member(message, "confirm"), split_sign_in_text(text_member(message, "sign_in")));
  if (!config) {
    context.run_script(View::Portal, setup_error_script(config.error()));
    return;
  }

  AppState& app = context.app;
  // The setup page never shows or asks for the school's portal key: a setup for the same portal
  // (a new PIN) keeps it, one for another portal has none, as the key belongs to its portal.
  if (app.config && app.config->portal == config->portal) {
    config->portal_key = app.config->portal_key;
  }
  // The computer's spelling language stays through a change of school.
  if (app.config) config->language = app.config->language;
  if (Result<void> stored = context.env.store_config(app.machine_dir, app.user_dir, *config);
      !stored) {
    context.run_script(View::Portal, setup_error_script(stored.error()));
    return;
  }

  app.config = std::move(*config);
  // The change of school's permission ends with the setup it led to.
  end_setup(app);
  app.update_checked = false;
  app.update_notice.reset();
  app.unlocked_until.reset();
  app.state.held.clear();
  app.state.last_url.reset();
  context.save_state();

  // The bar shows the new school; the connect page waits for the new portal and opens it.
  const std::string& origin = context.env.origin;
  context.open_address(View::Bar, local_page(origin, bar_path));
  context.open_address(View::Portal, local_page(origin, connect_path));
}

// The permission.

std::string grant_setup(AppState& app, std::string_view origin) {
  std::string address(origin);
  // 128 random bits: no page can guess the address before the host opens it.
  address.append(setup_path).append("?once=").append(new_salt());
  app.setup_permission = SetupPermission{address, SetupPermission::Phase::Granted};
  return address;
}

void end_setup(AppState& app) { app.setup_permission.reset(); }

bool setup_may_open(const AppState& app, std::string_view address) {
  if (!app.config) return true;
  return app.setup_permission && app.setup_permission->address == address;
}

void setup_document_committed(AppState& app, std::string_view address) {
  if (!app.setup_permission) return;
  SetupPermission& permission = *app.setup_permission;
  if (address == permission.address) {
    permission.phase = SetupPermission::Phase::Shown;
    return;
  }
  // Until the setup page is shown, other documents are the ones the host's navigation replaces.
  if (permission.phase == SetupPermission::Phase::Shown) end_setup(app);
}

bool setup_sender_accepted(const AppState& app, std::string_view origin,
                           std::string_view sender) {
  if (!app.config) {
    // Before any configuration the portal view shows nothing but the setup page, served at the
    // connect and the setup address: the document it shows is the sender.
    const auto path = local_path(sender, origin);
    return path && (*path == connect_path || *path == setup_path) &&
           app.portal_document == sender;
  }
  return app.setup_permission && app.setup_permission->phase == SetupPermission::Phase::Shown &&
         app.setup_permission->address == sender;
}

}  // namespace qv
