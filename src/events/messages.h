#pragma once
// Page messages: reading their members, the channel and sender tests, and applying a setup.
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "events/handle_event.h"

namespace qv {

// The member as text: a missing member, or one that is not a string, reads as "".
std::string text_member(const nlohmann::json& message, std::string_view key);

// A message from the bar view. Accepted only from a local page.
void on_bar_message(HandlerContext& context, LoopControl& control, const BarMessage& message);

// A message from any page in the portal view: "held" only from a page on the portal, "setup"
// only from a local page after the setup page was served, "latest" from any page.
void on_portal_message(HandlerContext& context, LoopControl& control,
                       const PortalMessage& message);

// Turns an accepted "setup" message into the new configuration, or answers the setup page
// with the reason it was refused or could not be stored.
void apply_setup(HandlerContext& context, const nlohmann::json& message);

}  // namespace qv
