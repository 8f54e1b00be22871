#include "config/school.h"

#include <algorithm>
#include <array>

#include "base/os.h"

#ifndef QV_PORTAL_DOMAIN
#error "QV_PORTAL_DOMAIN must be set by the build"
#endif

namespace qv {
namespace {

constexpr std::string_view empty_message = "Enter your school's code or web address.";
constexpr std::string_view not_a_school = "That doesn't look like a school code or web address.";
constexpr std::string_view use_https = "Use the school's https:// address.";

constexpr std::size_t max_code_length = 63;

// The only hosts that may be reached over plain http. "[::1]" counts with or without a port
// (see port_colon), just as "localhost" and "127.0.0.1" do.
constexpr std::array<std::string_view, 3> local_hosts{"localhost", "127.0.0.1", "[::1]"};

bool is_ascii_lower_or_digit(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }
bool is_ascii_letter_or_digit(char c) {
  return is_ascii_lower_or_digit(c) || (c >= 'A' && c <= 'Z');
}

bool is_school_code(std::string_view s) {
  return !s.empty() && s.size() <= max_code_length && s.front() != '-' && s.back() != '-' &&
         std::ranges::all_of(s, [](char c) { return is_ascii_lower_or_digit(c) || c == '-'; });
}

bool is_authority_character(char c) {
  return is_ascii_letter_or_digit(c) || c == '-' || c == '.' || c == ':' || c == '[' || c == ']';
}

// Where the port begins (the last ":"), or npos when the authority has none. The local IPv6
// address written alone, "[::1]", has no port: cutting it at its last colon would leave
// "[:" as the host and refuse the local computer. Every other authority is cut at its
// last colon.
std::size_t port_colon(std::string_view authority) {
  if (authority == "[::1]") return std::string_view::npos;
  return authority.rfind(':');
}

bool is_plausible_host(std::string_view host) {
  if (host.find('.') == std::string_view::npos) return false;
  std::size_t start = 0;
  for (;;) {
    const std::size_t dot = host.find('.', start);
    const std::string_view label =
        host.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (label.empty() || label.front() == '-' || label.back() == '-') return false;
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

// Web engines drop a scheme's default port from every address they report, so a portal
// address that kept one would never match the portal's own pages. An empty port counts as
// the default too; so does a default port written with leading zeros.
bool is_default_port(std::string_view scheme, std::string_view port) {
  if (port.empty()) return true;
  if (!std::ranges::all_of(port, [](char c) { return c >= '0' && c <= '9'; })) return false;
  const std::string_view digits = port.substr(std::min(port.find_first_not_of('0'), port.size()));
  return (scheme == "https" && digits == "443") || (scheme == "http" && digits == "80");
}

}  // namespace

std::string_view default_portal_domain() { return QV_PORTAL_DOMAIN; }

std::expected<std::string, AddressFault> resolve_web_address(std::string_view s) {
  // Scheme, then the authority up to the path, query or fragment.
  std::string_view scheme = "https";
  std::string_view rest = s;
  if (const std::size_t separator = rest.find("://"); separator != std::string_view::npos) {
    scheme = rest.substr(0, separator);
    rest.remove_prefix(separator + 3);
  }
  const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  if (authority.empty() || authority.find('@') != std::string_view::npos ||
      !std::ranges::all_of(authority, is_authority_character)) {
    return std::unexpected(AddressFault::not_an_address);
  }

  const std::size_t colon = port_colon(authority);
  const std::string_view host = authority.substr(0, colon);
  const bool local = std::ranges::find(local_hosts, host) != local_hosts.end();
  if (!local && !is_plausible_host(host)) return std::unexpected(AddressFault::not_an_address);

  // Only now the scheme: a bad host is reported before the https advice.
  if (scheme == "http" && !local) return std::unexpected(AddressFault::not_https);
  if (scheme != "https" && scheme != "http") return std::unexpected(AddressFault::not_an_address);

  const bool drop_port =
      colon != std::string_view::npos && is_default_port(scheme, authority.substr(colon + 1));
  return std::string(scheme) + "://" + std::string(drop_port ? host : authority);
}

Result<std::string> resolve_school(std::string_view text) {
  const std::string s = os::to_lower(os::trim_white_space(text));
  if (s.empty()) return fail(std::string(empty_message));

  if (is_school_code(s)) return "https://" + s + "." + std::string(default_portal_domain());

  auto address = resolve_web_address(s);
  if (address) return std::move(*address);
  return fail(std::string(address.error() == AddressFault::not_https ? use_https : not_a_school));
}

}  // namespace qv
