#pragma once
// Whether a run may be driven by a WebDriver for end-to-end tests. Automation needs both the
// explicit switch QV_TEST_AUTOMATION=1 and an inspector address on the loopback interface;
// otherwise the web inspector and automation stay off.
#include <optional>
#include <string_view>

namespace qv {

// True when `inspector_address` ("host:port") names a loopback host: 127.0.0.0/8, ::1 or
// localhost, with a port of digits.
bool is_loopback_inspector_address(std::string_view inspector_address);

// True exactly when `test_switch` is "1" and the inspector address is a loopback one.
bool automation_allowed(std::optional<std::string_view> test_switch,
                        std::optional<std::string_view> inspector_address);

}  // namespace qv
