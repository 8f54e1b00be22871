#pragma once
// The setup flow of the running kiosk: opening the setup page for a change of school, and the
// "setup" message that the setup page sends.
#include <nlohmann/json.hpp>

#include "events/step_context.h"

namespace qv {

// Opens the setup page in the portal view: once set up, at a one-time address that only this
// change of school permits.
void open_setup_page(StepContext& context);

// "setup" from the portal view: applied only when the document that posted it is the setup
// page the host opened (before any configuration, any local page once the setup page was
// served); ignored otherwise.
void on_setup_message(StepContext& context, const PortalMessage& message);

// Turns an accepted "setup" message into the new configuration, or answers the setup page
// with the reason it was refused or could not be stored.
void apply_setup(StepContext& context, const nlohmann::json& message);

}  // namespace qv
