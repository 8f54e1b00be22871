#pragma once
// Where the views are: local page addresses and the "on the portal" test.
#include <string>
#include <string_view>

#include "app/app_state.h"

namespace qv {

// "{origin}{path}" for a local page, path being "/bar", "/connect" or "/setup".
std::string local_page(std::string_view origin, std::string_view path);

// True when a configuration exists and the address lies within its portal address.
bool on_portal(const AppState& app, std::string_view address);

// Whether the portal view shows a page on the portal now: the last document it showed that it
// may show lies within the configured portal. No configuration, or no such document yet,
// counts as not on the portal.
bool portal_view_on_portal(const AppState& app);

// True when the configuration names sign-in hosts and the address lies within one of them.
bool on_sign_in(const AppState& app, std::string_view address);

// Whether the portal view shows a sign-in host's page now: the last document it showed that it
// may show lies within a sign-in host.
bool portal_view_on_sign_in(const AppState& app);

}  // namespace qv
