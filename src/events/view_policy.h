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

// What a page may ask of the engine beyond its own document.
enum class Permission {
  ClipboardRead,
  PointerLock,   // the pointer captured by an element: no click would reach the bar
  KeyboardLock,  // keys the system would act on, captured by the page
  Microphone,
  Camera,
  ScreenCapture,
  Geolocation,
  Notifications,
  Other,
};

// Whether the view grants the permission to its pages, without a prompt either way: reading the
// clipboard only, and not to a sign-in host's page (the document the portal view shows: the
// engine's top document where the shell names it, else the core's). Everything else is refused,
// and nothing is ever asked of the person at the computer.
bool may_grant(const AppState& app, View view, Permission permission, std::string_view top = {});

// Whether an HTTP authentication challenge (Basic, Digest, NTLM, Negotiate; for a page, a frame
// or a proxy) that reached the view from `address` is put to the person at the computer. Never:
// the engine's sign-in dialog would take the keys from the bar and hand what is typed to whoever
// asked, and an exam portal signs candidates in with pages of its own. The challenge is refused
// without a dialog and the page gets the server's answer to no credentials.
bool may_ask_credentials(const AppState& app, View view, std::string_view address);

// True when a Content-Disposition value asks for the response to be saved as a file
// (its disposition type is "attachment", in any letter case).
bool is_attachment(std::string_view content_disposition);

}  // namespace qv
