#pragma once
// What each view may take from its pages, decided without any web engine: which posted texts
// become events, and which responses count as downloads. Where a view may go is in
// events/navigation.h. The platform layers only ask.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "app/app_event.h"
#include "app/app_state.h"

namespace qv {

// The longest text a page may post; the kiosk's own messages are a few hundred bytes. A longer
// one is dropped before it is parsed.
inline constexpr std::size_t message_size_cap = 16 * 1024;

// An address written as scheme "://" authority path and, when there is one, "?" query: the
// fragment is left out.
std::string sender_address(std::string_view address);

// A text posted by the document at `sender` (its own address) in the bar view: a BarMessage
// when the whole text, at most message_size_cap bytes, is one JSON object; otherwise nothing.
std::optional<AppEvent> bar_message(std::string_view text, std::string_view sender);

// The same for the portal view: a PortalMessage, or nothing.
std::optional<AppEvent> portal_message(std::string_view text, std::string_view sender);

// True when a Content-Disposition value asks for the response to be saved as a file
// (its disposition type is "attachment", in any letter case).
bool is_attachment(std::string_view content_disposition);

}  // namespace qv
