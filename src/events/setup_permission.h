#pragma once
// The life of the setup page's permission while a configuration exists. Only the invigilator's
// change of school grants it, as a one-time address that the host itself opens in the portal
// view; nothing a page can do reaches or spends it: pages do not know the address, history
// and caches cannot bring it back (the page handler answers it once), and the "setup" message
// counts only from the document shown at it. Before any configuration the setup page is
// always available.
#include <string>
#include <string_view>

#include "app/app_state.h"

namespace qv {

// Grants the permission for a change of school and gives the one-time address of the setup
// page, "{origin}/setup?once={32 random hex digits}", which the host opens in the portal view.
std::string grant_setup(AppState& app, std::string_view origin);

// Ends the permission (Home, Cancel, a successful setup, a crash of the portal view).
void end_setup(AppState& app);

// Whether the portal view may go to the local setup page at `address`: before any
// configuration always; afterwards only to the granted one-time address.
bool setup_may_open(const AppState& app, std::string_view address);

// Whether the page handler serves the setup page for a request of `address`. Before any
// configuration always; afterwards only the granted one-time address, once.
bool serve_setup_once(AppState& app, std::string_view address);

// The portal view shows a new document at `address`: the served one-time address makes the
// setup page the document shown; any other document, once the setup page was shown, ends
// the permission.
void setup_document_committed(AppState& app, std::string_view address);

// Whether a "setup" message posted by the document at `sender` counts: before any
// configuration, from a local page once the setup page was served; afterwards only from the
// setup page at the one-time address while it is the document the portal view shows.
bool setup_sender_accepted(const AppState& app, std::string_view origin,
                           std::string_view sender);

}  // namespace qv
