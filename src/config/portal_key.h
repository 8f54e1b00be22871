#pragma once
// The school's portal key: its rule, and the keyed hash the portal view adds to every request
// to the portal's origin so that the portal can tell the kiosk from any other browser.
#include <optional>
#include <string>
#include <string_view>

namespace qv {

inline constexpr std::size_t portal_key_min_length = 32;
inline constexpr std::size_t portal_key_max_length = 256;

// The request header that carries the hash.
inline constexpr std::string_view request_hash_header = "X-Quorvane-Request-Hash";

// Nothing when the key keeps the rule (32 to 256 printable ASCII characters, no spaces);
// otherwise the message, which never holds the key.
std::optional<std::string> check_portal_key(std::string_view key);

// The absolute address that the hash binds, as a request sends it: scheme and host in lower
// case, a default port (80 for http, 443 for https) and any user name dropped, "/" for an
// empty path, path and query byte for byte, no fragment. Nothing for anything but an http or
// https address with a host.
std::optional<std::string> request_address(std::string_view url);

// hex_lower(HMAC-SHA256(key, request_address(url))); nothing when request_address gives
// nothing.
std::optional<std::string> request_hash(std::string_view key, std::string_view url);

// The header's value for a request to `url` when it lies on the portal's origin (`portal`,
// scheme "://" authority as config.json keeps it) and there is a key; nothing otherwise.
std::optional<std::string> portal_request_hash(std::string_view portal,
                                               const std::optional<std::string>& key,
                                               std::string_view url);

}  // namespace qv
