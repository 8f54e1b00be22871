/*
 * Checks when automation may be used: the switch has to be exactly "1" and the address has to be a
 * loopback host with a port.
 */
#include "kiosk/automation_switch.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

TEST(AutomationSwitch, NeedsTheSwitchAndALoopbackAddress) {
  struct Case {
    std::optional<std::string_view> test_switch;
    std::optional<std::string_view> address;
    bool expected;
  };
  const Case cases[] = {
      {"1", "127.0.0.1:4444", true},
      {"1", "127.1.2.3:1", true},
      {"1", "localhost:9222", true},
      {"1", "[::1]:9222", true},
      {"1", "::1:9222", true},
      {std::nullopt, "127.0.0.1:4444", false},
      {"0", "127.0.0.1:4444", false},
      {"yes", "127.0.0.1:4444", false},
      {"1", std::nullopt, false},
      {"1", "0.0.0.0:4444", false},
      {"1", "192.168.1.5:4444", false},
      {"1", "127.0.0.1.evil.example:4444", false},
      {"1", "127.0.0.256:4444", false},
      {"1", "127.0.0:4444", false},
      {"1", "localhost.example:4444", false},
      {"1", "127.0.0.1", false},
      {"1", "127.0.0.1:", false},
      {"1", "127.0.0.1:99999x", false},
      {"1", ":4444", false},
      {"1", "", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(automation_allowed(c.test_switch, c.address), c.expected)
        << c.test_switch.value_or("(unset)") << " " << c.address.value_or("(unset)");
  }
}

}  // namespace
}  // namespace qv
