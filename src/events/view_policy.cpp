#include "events/view_policy.h"

#include <algorithm>
#include <cctype>

#include "events/addresses.h"

namespace qv {
namespace {

// The whole text parsed as JSON when it is an object; nothing for anything else (a NUL or
// anything else after the object makes it invalid) and for a text over the size cap.
std::optional<nlohmann::json> json_object(std::string_view text) {
  if (text.size() > message_size_cap) return std::nullopt;
  // The JSON reader takes a NUL byte for the end of its input; in JSON text it can only be an
  // error (inside a string it must be escaped).
  if (text.find('\0') != std::string_view::npos) return std::nullopt;
  nlohmann::json value = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!value.is_object()) return std::nullopt;
  return value;
}

bool is_token_space(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::string sender_address(std::string_view address) {
  return std::string(address.substr(0, address.find('#')));
}

std::optional<AppEvent> bar_message(std::string_view text, std::string_view sender) {
  auto value = json_object(text);
  if (!value) return std::nullopt;
  return BarMessage{sender_address(sender), std::move(*value)};
}

std::optional<AppEvent> portal_message(std::string_view text, std::string_view sender) {
  auto value = json_object(text);
  if (!value) return std::nullopt;
  return PortalMessage{sender_address(sender), std::move(*value)};
}

bool may_grant(const AppState& app, View view, Permission permission, std::string_view top) {
  if (permission != Permission::ClipboardRead) return false;
  if (view != View::Portal) return true;
  // The identity provider's pages are not the portal's: they get nothing.
  return top.empty() ? !portal_view_on_sign_in(app) : !on_sign_in(app, top);
}

bool may_ask_credentials(const AppState&, View, std::string_view) { return false; }

bool is_attachment(std::string_view content_disposition) {
  std::string_view type = content_disposition.substr(0, content_disposition.find(';'));
  while (!type.empty() && is_token_space(type.front())) type.remove_prefix(1);
  while (!type.empty() && is_token_space(type.back())) type.remove_suffix(1);
  constexpr std::string_view attachment = "attachment";
  return std::ranges::equal(type, attachment, [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == b;
  });
}

}  // namespace qv
