#pragma once
// Turning a school code or web address into the portal address.
#include <expected>
#include <string>
#include <string_view>

#include "base/result.h"

namespace qv {

// The host-name suffix under which a bare school code becomes the portal host.
// Fixed when the program is built (CMake cache setting QV_PORTAL_DOMAIN).
std::string_view default_portal_domain();

// The portal address for a school text, or one of the three refusal messages.
Result<std::string> resolve_school(std::string_view text);

// Why a text is not a web address the kiosk may open.
enum class AddressFault { not_an_address, not_https };

// The scheme "://" authority of a web address, from a text already trimmed and lower-cased
// ("exams.example.org", "https://exams.example.org:8443/login"): https, or plain http for the
// local computer only (localhost, 127.0.0.1, [::1]); a port that is the scheme's default dropped.
std::expected<std::string, AddressFault> resolve_web_address(std::string_view lowered);

}  // namespace qv
