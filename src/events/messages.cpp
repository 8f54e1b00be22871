#include "events/messages.h"

#include "app/local_pages.h"
#include "events/access.h"
#include "events/addresses.h"
#include "events/home.h"
#include "events/leave.h"
#include "events/media.h"
#include "events/network.h"
#include "events/refusals.h"
#include "events/setup.h"
#include "events/unlock.h"
#include "events/update.h"

namespace qv {

std::string text_member(const nlohmann::json& message, std::string_view key) {
  if (!message.is_object()) return {};
  const auto member = message.find(key);
  if (member == message.end() || !member->is_string()) return {};
  return member->get<std::string>();
}

void on_bar_message(StepContext& context, const BarMessage& message) {
  // Only the bar page ever posts here; a message from any other document is ignored.
  if (message.url != local_page(context.env.origin, bar_path)) return;
  const std::string kind = text_member(message.value, "kind");
  if (kind == "home") {
    on_home(context);
  } else if (kind == "pin") {
    on_pin(context, text_member(message.value, "pin"));
  } else if (kind == "exit") {
    on_leave_request(context, LeaveKind::Exit);
  } else if (kind == "change_school") {
    on_leave_request(context, LeaveKind::ChangeSchool);
  } else if (kind == "exit_anyway") {
    on_exit_anyway(context);
  } else if (kind == "cancel") {
    on_cancel(context);
  } else if (kind == "access") {
    on_access_message(context, message.value);
  } else if (kind == "read" || kind == "stop" || kind == "slower" || kind == "faster") {
    on_reading_message(context, kind);
  } else if (kind == "media_answer") {
    on_media_answer(context, message.value);
  } else if (kind == "consent") {
    on_consent(context, message.value);
  } else if (kind == "volume") {
    on_volume(context, message.value);
  } else if (kind == "network") {
    on_network_report(context, View::Bar, message.value);
  }
}

void on_portal_message(StepContext& context, const PortalMessage& message) {
  const std::string kind = text_member(message.value, "kind");
  if (kind == "held") {
    if (on_portal(context.app, message.url)) on_held(context, message.value);
  } else if (kind == "latest") {
    // The answer of the update check the host runs in a portal page, like "held".
    if (on_portal(context.app, message.url)) on_latest(context, message.value);
  } else if (kind == "setup") {
    on_setup_message(context, message);
  } else if (kind == "retry") {
    // Try again, only from the elsewhere page the portal view shows.
    if (message.url == local_page(context.env.origin, elsewhere_path) &&
        context.app.portal_document == message.url) {
      retry_trip(context);
    }
  } else if (kind == "network") {
    // A try of the waiting page, only from the connect page the portal view shows.
    if (message.url == local_page(context.env.origin, connect_path) &&
        shows_connect_page(context.app, context.env.origin)) {
      on_network_report(context, View::Portal, message.value);
    }
  }
}

}  // namespace qv
