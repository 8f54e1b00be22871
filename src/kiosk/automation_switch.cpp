/*
 * Decides from text alone, with no name lookup, whether a test driver may be let in.
 * automation_allowed wants the switch first and then hands the address to
 * is_loopback_inspector_address, which parts host from port and accepts a few exact spellings of
 * the local host. Text of another form gives false.
 */
#include "kiosk/automation_switch.h"

#include <algorithm>
#include <cctype>

namespace qv {
namespace {

bool all_digits(std::string_view text) {
  return !text.empty() && std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

// 127.a.b.c with four decimal parts of at most three digits each, every part at most 255.
bool is_ipv4_loopback(std::string_view host) {
  int parts = 0;
  while (true) {
    const auto dot = host.find('.');
    const std::string_view part = host.substr(0, dot);
    // The length check comes before the sum, so value stays at or below 999 and cannot overflow.
    if (!all_digits(part) || part.size() > 3) return false;
    int value = 0;
    for (char c : part) value = value * 10 + (c - '0');
    if (value > 255) return false;
    if (parts == 0 && part != "127") return false;
    ++parts;
    if (dot == std::string_view::npos) break;
    host.remove_prefix(dot + 1);
  }
  return parts == 4;
}

}  // namespace

bool is_loopback_inspector_address(std::string_view inspector_address) {
  // Splitting at the last colon keeps an IPv6 host whole: "::1:9222" gives "::1" and "9222".
  const auto colon = inspector_address.rfind(':');
  if (colon == std::string_view::npos) return false;
  const std::string_view host = inspector_address.substr(0, colon);
  const std::string_view port = inspector_address.substr(colon + 1);
  if (!all_digits(port) || port.size() > 5) return false;
  return host == "localhost" || host == "[::1]" || host == "::1" || is_ipv4_loopback(host);
}

bool automation_allowed(std::optional<std::string_view> test_switch,
                        std::optional<std::string_view> inspector_address) {
  return test_switch == "1" && inspector_address &&
         is_loopback_inspector_address(*inspector_address);
}

}  // namespace qv
