/*
 * Reduces a request's URL to one fixed spelling and hashes that with the portal key, so addresses
 * that differ only in host case, default port, user name or fragment hash alike. request_address
 * does the reduction and both hash functions build on it; portal_request_hash first checks that
 * the result lies on the portal's origin. Nothing is kept between calls.
 */
#include "config/portal_key.h"

#include <algorithm>

#include "base/os.h"
#include "config/pin.h"

namespace qv {
namespace {

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lower(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(), ascii_lower);
  return out;
}

// The colon before the port, if any: the last one, unless it lies inside an IPv6 literal.
std::size_t port_colon(std::string_view authority) {
  const std::size_t colon = authority.rfind(':');
  if (colon == std::string_view::npos) return colon;
  const std::size_t bracket = authority.rfind(']');
  // In "[::1]" the last colon is at 2, before the bracket at 4, so there is no port; in
  // "[::1]:8443" it is at 5 and starts one.
  return bracket != std::string_view::npos && bracket > colon ? std::string_view::npos : colon;
}

bool is_default_port(std::string_view scheme, std::string_view port) {
  if (port.empty()) return true;
  if (!std::ranges::all_of(port, [](char c) { return c >= '0' && c <= '9'; })) return false;
  // Leading zeros don't count: "0443" becomes "443". For "000" the search gives npos, which min
  // cuts to the size because substr would throw; the empty remainder is no default port.
  const std::string_view digits = port.substr(std::min(port.find_first_not_of('0'), port.size()));
  return (scheme == "https" && digits == "443") || (scheme == "http" && digits == "80");
}

}  // namespace

std::optional<std::string> check_portal_key(std::string_view key) {
  // Bytes above 127 fail whether char is signed (below the space) or unsigned (above 0x7f).
  const bool printable = std::ranges::all_of(key, [](char c) { return c > ' ' && c < '\x7f'; });
  if (key.size() < portal_key_min_length || key.size() > portal_key_max_length || !printable) {
    return "The portal key must be 32 to 256 characters: letters, digits and punctuation, "
           "no spaces.";
  }
  return std::nullopt;
}

std::optional<std::string> request_address(std::string_view url) {
  // The fragment goes first, so that a "://", "?" or "@" inside it can't steer the splitting
  // below.
  url = url.substr(0, url.find('#'));
  const std::size_t separator = url.find("://");
  if (separator == std::string_view::npos) return std::nullopt;
  const std::string scheme = lower(url.substr(0, separator));
  if (scheme != "http" && scheme != "https") return std::nullopt;
  std::string_view rest = url.substr(separator + 3);
  const std::size_t authority_end = std::min(rest.find_first_of("/?"), rest.size());
  std::string_view authority = rest.substr(0, authority_end);
  rest.remove_prefix(authority_end);
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
    authority.remove_prefix(at + 1);
  }
  const std::size_t colon = port_colon(authority);
  if (colon != std::string_view::npos && is_default_port(scheme, authority.substr(colon + 1))) {
    authority = authority.substr(0, colon);
  }
  if (authority.empty()) return std::nullopt;
  std::string address = scheme + "://" + lower(authority);
  if (rest.empty() || rest.front() != '/') address += '/';
  address += rest;
  return address;
}

std::optional<std::string> request_hash(std::string_view key, std::string_view url) {
  const auto address = request_address(url);
  if (!address) return std::nullopt;
  return hex_lower(os::hmac_sha256(key, *address));
}

std::optional<std::string> portal_request_hash(std::string_view portal,
                                               const std::optional<std::string>& key,
                                               std::string_view url) {
  if (!key || key->empty()) return std::nullopt;
  const auto address = request_address(url);
  // The portal is compared as it stands with the reduced address, so it must itself be lower-case
  // and without a default port to match.
  if (!address || !address->starts_with(portal)) return std::nullopt;
  // The portal's origin ends where its path begins: "https://a.b" does not own "https://a.bc".
  if (address->size() == portal.size() || (*address)[portal.size()] != '/') return std::nullopt;
  return hex_lower(os::hmac_sha256(*key, *address));
}

}  // namespace qv
