#pragma once
// Where the views are: local page addresses and the "on the portal" test.
#include <string>
#include <string_view>

#include "app/app_state.h"
#include "events/handle_event.h"

namespace qv {

// "{origin}{path}" for a local page, path being "/bar", "/connect" or "/setup".
std::string local_page(const Host& host, std::string_view path);

// True when a configuration exists and the address lies within its portal address.
bool on_portal(const AppState& app, std::string_view address);

// Whether the portal view shows a page on the portal now. No configuration, or an address
// that cannot be read, counts as not on the portal. Takes the state for the reading.
bool portal_view_on_portal(HandlerContext& context);

}  // namespace qv
