#pragma once
// What each view may do, decided without any web engine: where it may go, which posted texts
// become events, and which responses count as downloads. The platform layers only ask.
#include <optional>
#include <string>
#include <string_view>

#include "main/app_event.h"
#include "main/app_state.h"

namespace qv {

// The bar view goes to local pages only.
bool bar_may_open(std::string_view address);

// The portal view goes to local pages, and to addresses within the configured portal.
// When the state is in use at that moment, local pages only. Never waits.
bool portal_may_open(SharedState& app, std::string_view address);

// An address as the views report it, written as scheme "://" authority path and, when there
// is one, "?" query: the fragment is left out.
std::string sender_address(std::string_view address);

// A text posted by a page in the bar view, with the view's own address at that moment:
// a BarMessage when the text is a JSON object, otherwise nothing.
std::optional<AppEvent> bar_message(std::string_view text, std::string_view view_address);

// The same for the portal view: a PortalMessage, or nothing.
std::optional<AppEvent> portal_message(std::string_view text, std::string_view view_address);

// True when a Content-Disposition value asks for the response to be saved as a file
// (its disposition type is "attachment", in any letter case).
bool is_attachment(std::string_view content_disposition);

}  // namespace qv
