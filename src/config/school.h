#pragma once
// Turning a school code or web address into the portal address.
#include <string>
#include <string_view>

#include "base/result.h"

namespace qv {

// The host-name suffix under which a bare school code becomes the portal host.
// Fixed when the program is built (CMake cache setting QV_PORTAL_DOMAIN).
std::string_view default_portal_domain();

// The portal address for a school text, or one of the three refusal messages.
Result<std::string> resolve_school(std::string_view text);

}  // namespace qv
