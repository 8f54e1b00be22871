#include "events/messages.h"

#include <optional>
#include <utility>

#include "config/files.h"
#include "config/setup.h"
#include "events/addresses.h"
#include "events/guard.h"
#include "events/scripts.h"
#include "events/unlock.h"
#include "events/update.h"
#include "pages/origin.h"

namespace qv {

std::string text_member(const nlohmann::json& message, std::string_view key) {
  if (!message.is_object()) return {};
  const auto member = message.find(key);
  if (member == message.end() || !member->is_string()) return {};
  return member->get<std::string>();
}

void on_bar_message(HandlerContext& context, LoopControl& control, const BarMessage& message) {
  // Only the bar page ever posts here; anything that is not a local page is ignored.
  if (!is_local_origin(message.url)) return;
  const std::string kind = text_member(message.value, "kind");
  if (kind == "home") {
    on_home(context);
  } else if (kind == "pin") {
    on_pin(context, text_member(message.value, "pin"));
  } else if (kind == "exit") {
    on_leave_request(context, control, LeaveKind::Exit);
  } else if (kind == "change_school") {
    on_leave_request(context, control, LeaveKind::ChangeSchool);
  } else if (kind == "exit_anyway") {
    on_exit_anyway(context, control);
  } else if (kind == "cancel") {
    on_cancel(context);
  }
}

void on_portal_message(HandlerContext& context, LoopControl& control,
                       const PortalMessage& message) {
  const std::string kind = text_member(message.value, "kind");
  if (kind == "held") {
    bool accepted = false;
    {
      auto app = context.app->take();
      accepted = on_portal(*app, message.url);
    }
    if (accepted) on_held(context, control, message.value);
  } else if (kind == "latest") {
    on_latest(context, message.value);
  } else if (kind == "setup") {
    bool accepted = false;
    {
      auto app = context.app->take();
      accepted = is_local_origin(message.url) && app->setup_served;
    }
    if (accepted) apply_setup(context, message.value);
  }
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
    // A change of school's permission to serve the setup page ends with the setup it led to,
    // even when that page was never served (its navigation failed).
    app->setup_permitted = false;
    app->update_checked = false;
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
