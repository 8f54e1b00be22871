/*
 * Turns typed sign-in hosts into the addresses that are stored, and checks stored lists by the
 * same route. Each text goes through resolve_web_address, as the portal's does, and the first
 * refusal ends a list, so no partial list is returned.
 */
#include "config/sign_in.h"

#include <algorithm>

#include "base/os.h"
#include "config/school.h"

namespace qv {

Result<std::string> resolve_sign_in(std::string_view text) {
  const std::string s = os::to_lower(os::trim_white_space(text));
  if (s.empty()) return fail("Enter the sign-in host's web address.");
  auto address = resolve_web_address(s);
  if (address) return std::move(*address);
  if (address.error() == AddressFault::not_https) {
    return fail("Use the sign-in host's https:// address: " + s);
  }
  return fail("That doesn't look like a sign-in host's web address: " + s);
}

Result<std::vector<std::string>> resolve_sign_in_list(const std::vector<std::string>& texts) {
  if (texts.size() > max_sign_in_hosts) {
    return fail("At most " + std::to_string(max_sign_in_hosts) + " sign-in hosts can be set.");
  }
  std::vector<std::string> list;
  for (const std::string& text : texts) {
    auto address = resolve_sign_in(text);
    if (!address) return fail(std::move(address.error()));
    if (std::ranges::find(list, *address) != list.end()) {
      return fail("The sign-in host " + *address + " is given twice.");
    }
    list.push_back(std::move(*address));
  }
  return list;
}

std::vector<std::string> split_sign_in_text(std::string_view text) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  while (start < text.size()) {
    // With no separator left, min turns npos into the text's end. In "a, b" the space right after
    // the comma gives end == start, an empty piece that is skipped.
    const std::size_t end = std::min(text.find_first_of(" \t\r\n,;", start), text.size());
    if (end > start) pieces.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return pieces;
}

bool is_sign_in_list(const std::vector<std::string>& list) {
  const auto resolved = resolve_sign_in_list(list);
  // Resolving must change nothing: an entry with a trailing "/" fails, while an empty list passes.
  return resolved && *resolved == list;
}

}  // namespace qv
