/*
 * Compares addresses as plain text, each function building on the one above it.
 */
#include "app/addresses.h"

namespace qv {

bool lies_within(std::string_view address, std::string_view base) {
  if (!address.starts_with(base)) return false;
  if (address.size() == base.size()) return true;
  const char next = address[base.size()];
  return next == '/' || next == '?' || next == '#';
}

bool is_local_origin(std::string_view address, std::string_view origin) {
  // An empty origin would otherwise match an address such as "/bar".
  return !origin.empty() && lies_within(address, origin);
}

std::optional<std::string_view> local_path(std::string_view address, std::string_view origin) {
  if (!is_local_origin(address, origin)) return std::nullopt;
  std::string_view rest = address.substr(origin.size());
  rest = rest.substr(0, rest.find_first_of("?#"));
  return rest.empty() ? std::string_view("/") : rest;
}

}  // namespace qv
