#pragma once
// Page messages: reading their members, and the channel and sender tests.
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "events/step_context.h"

namespace qv {

// The member as text: a missing member, or one that is not a string, reads as "".
std::string text_member(const nlohmann::json& message, std::string_view key);

// A message from the bar view. Accepted only from the bar page.
void on_bar_message(StepContext& context, const BarMessage& message);

// A message from any page in the portal view: "held" only from a page on the portal, "setup"
// only from the setup page the host opened, "latest" from any page.
void on_portal_message(StepContext& context,
                       const PortalMessage& message);

}  // namespace qv
