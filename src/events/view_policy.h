#pragma once
// What each view may do, decided without any web engine: where it may go, which posted texts
// become events, and which responses count as downloads. The platform layers only ask.
#include <optional>
#include <string>
#include <string_view>

#include "app/app_event.h"
#include "app/app_state.h"

namespace qv {

// The local page a view shows at start: "{origin}/bar" or "{origin}/connect".
std::string first_page(View view, std::string_view origin);

// The bar view shows the bar page, "{origin}/bar", and nothing else.
bool bar_may_open(std::string_view origin, std::string_view address);

// The portal view goes to the connect page, to the setup page while it is permitted, and to
// addresses within the configured portal.
bool portal_may_open(const AppState& app, std::string_view origin, std::string_view address);

// An address written as scheme "://" authority path and, when there is one, "?" query: the
// fragment is left out.
std::string sender_address(std::string_view address);

// A text posted by the document at `sender` (its own address) in the bar view: a BarMessage
// when the whole text is one JSON object, otherwise nothing.
std::optional<AppEvent> bar_message(std::string_view text, std::string_view sender);

// The same for the portal view: a PortalMessage, or nothing.
std::optional<AppEvent> portal_message(std::string_view text, std::string_view sender);

// True when a Content-Disposition value asks for the response to be saved as a file
// (its disposition type is "attachment", in any letter case).
bool is_attachment(std::string_view content_disposition);

}  // namespace qv
