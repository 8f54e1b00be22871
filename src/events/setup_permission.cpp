/*
 * Moves the single permission in the app state through its phases: granted with a fresh address,
 * served on the first request for it, shown once the portal view commits that document, and ended
 * by the next different one. Serving must come before the commit, as only a served address can
 * become shown.
 */
#include "events/setup_permission.h"

#include "app/addresses.h"
#include "config/pin.h"

namespace qv {

std::string grant_setup(AppState& app, std::string_view origin) {
  std::string address(origin);
  // 128 random bits: no page can guess the address before the host opens it.
  address.append("/setup?once=").append(new_salt());
  // Replaces any earlier permission, so an address granted before no longer matches.
  app.setup_permission = SetupPermission{address, SetupPermission::Phase::Granted};
  return address;
}

void end_setup(AppState& app) { app.setup_permission.reset(); }

bool setup_may_open(const AppState& app, std::string_view address) {
  if (!app.config) return true;
  return app.setup_permission && app.setup_permission->address == address;
}

bool serve_setup_once(AppState& app, std::string_view address) {
  if (!app.config) return true;
  SetupPermission* permission = app.setup_permission ? &*app.setup_permission : nullptr;
  // A second request for the same address finds the phase already Served or Shown and is refused.
  if (permission == nullptr || permission->address != address ||
      permission->phase != SetupPermission::Phase::Granted) {
    return false;
  }
  permission->phase = SetupPermission::Phase::Served;
  return true;
}

void setup_document_committed(AppState& app, std::string_view address) {
  if (!app.setup_permission) return;
  SetupPermission& permission = *app.setup_permission;
  if (address == permission.address) {
    // A commit while still Granted changes nothing, so a setup message from that document is not
    // accepted.
    if (permission.phase == SetupPermission::Phase::Served) {
      permission.phase = SetupPermission::Phase::Shown;
    }
    return;
  }
  // Until the setup page is shown, other documents are the ones the host's navigation replaces.
  if (permission.phase == SetupPermission::Phase::Shown) end_setup(app);
}

bool setup_sender_accepted(const AppState& app, std::string_view origin,
                           std::string_view sender) {
  if (!app.config) return app.setup_served && is_local_origin(sender, origin);
  return app.setup_permission && app.setup_permission->phase == SetupPermission::Phase::Shown &&
         app.setup_permission->address == sender;
}

}  // namespace qv
