/*
 * Decides where each view may navigate, which posted texts become events and which responses are
 * downloads. Both message functions pass through json_object and sender_address, so an event
 * carries a JSON object and an address without its fragment.
 */
#include "main/view_policy.h"

#include <algorithm>
#include <cctype>

#include "pages/origin.h"

namespace qv {
namespace {

// The text parsed as JSON when it is an object; nothing for anything else.
std::optional<nlohmann::json> json_object(std::string_view text) {
  // With exceptions off, malformed text yields a discarded value, which is not an object and so
  // also ends as nothing.
  nlohmann::json value = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!value.is_object()) return std::nullopt;
  return value;
}

bool is_token_space(char c) { return c == ' ' || c == '\t'; }

}  // namespace

bool bar_may_open(std::string_view address) { return is_local_origin(address); }

bool portal_may_open(SharedState& app, std::string_view address) {
  if (is_local_origin(address)) return true;
  auto state = app.try_take();
  if (!state) return false;
  // The has_value test must stay first, since the configuration is dereferenced after it.
  return (*state)->config.has_value() && lies_within(address, (*state)->config->portal);
}

std::string sender_address(std::string_view address) {
  // Without a "#", find gives npos and substr keeps the whole address.
  return std::string(address.substr(0, address.find('#')));
}

std::optional<AppEvent> bar_message(std::string_view text, std::string_view view_address) {
  auto value = json_object(text);
  if (!value) return std::nullopt;
  return BarMessage{sender_address(view_address), std::move(*value)};
}

std::optional<AppEvent> portal_message(std::string_view text, std::string_view view_address) {
  auto value = json_object(text);
  if (!value) return std::nullopt;
  return PortalMessage{sender_address(view_address), std::move(*value)};
}

bool is_attachment(std::string_view content_disposition) {
  std::string_view type = content_disposition.substr(0, content_disposition.find(';'));
  while (!type.empty() && is_token_space(type.front())) type.remove_prefix(1);
  while (!type.empty() && is_token_space(type.back())) type.remove_suffix(1);
  constexpr std::string_view attachment = "attachment";
  return std::ranges::equal(type, attachment, [](char a, char b) {
    // Only the header's letter is lowered, so the constant must stay lower case; the cast keeps
    // tolower defined for negative chars.
    return std::tolower(static_cast<unsigned char>(a)) == b;
  });
}

}  // namespace qv
