#pragma once
// The setup flow of the running kiosk: the setup page and the "setup" message it sends, and the
// whole life of the setup page's permission.
//
// While a configuration exists, only the invigilator's change of school grants the permission,
// as a one-time address that the host itself opens in the portal view; nothing a page can do
// reaches or spends it: pages do not know the address, history and caches cannot bring it back
// (the permission ends when the portal view shows any other document), and the "setup" message
// counts only from the document shown at it. Home, Cancel, a crash of the portal view, leaving
// the page once shown and the setup it leads to end it. Before any configuration the setup
// page is always available.
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/app_state.h"
#include "events/step_context.h"

namespace qv {

// Opens the setup page in the portal view: once set up, at a one-time address that only this
// change of school permits.
void open_setup_page(StepContext& context);

// "setup" from the portal view: applied only when the document that posted it is the setup
// page the portal view shows (once set up, the one the host opened for a change of school);
// ignored otherwise.
void on_setup_message(StepContext& context, const PortalMessage& message);

// Turns an accepted "setup" message into the new configuration, or answers the setup page
// with the reason it was refused or could not be stored.
void apply_setup(StepContext& context, const nlohmann::json& message);

// The permission.

// Grants the permission for a change of school and gives the one-time address of the setup
// page, "{origin}/setup?once={32 random hex digits}", which the host opens in the portal view.
std::string grant_setup(AppState& app, std::string_view origin);

// Ends the permission (Home, Cancel, a successful setup, a crash of the portal view).
void end_setup(AppState& app);

// Whether the portal view may go to the local setup page at `address`: before any
// configuration always; afterwards only to the granted one-time address.
bool setup_may_open(const AppState& app, std::string_view address);

// The portal view shows a new document at `address`: the one-time address makes the setup page
// the document shown; any other document, once the setup page was shown, ends
// the permission.
void setup_document_committed(AppState& app, std::string_view address);

// Whether a "setup" message posted by the document at `sender` counts: before any
// configuration, from the setup page the portal view shows; afterwards only from the setup
// page at the one-time address while it is the document the portal view shows.
bool setup_sender_accepted(const AppState& app, std::string_view origin,
                           std::string_view sender);

}  // namespace qv
