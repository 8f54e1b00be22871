/*
 * Covers a PIN from entry to unlocking: the rule for a new PIN and its confirmation, the salt, the
 * digest made from both, and the later check against a Config. The digests are fixed values, so
 * changing the hashed text breaks a test here, just as it would stop an earlier pin_hash from
 * matching.
 */
#include "config/pin.h"

#include <gtest/gtest.h>

#include <array>

namespace qv {
namespace {

const std::string rule_message = "The PIN must be 4 to 12 digits.";
const std::string mismatch_message = "The two PINs do not match.";

TEST(PinRule, Table) {
  struct Case {
    std::string pin, confirm;
    std::optional<std::string> message;
  };
  // Both length limits are inclusive and only ASCII digits count. The rule looks at the first
  // entry alone: "1234" with "12a" is a mismatch, although "12a" would break the rule itself.
  // Outer spaces are refused here, while verify_pin trims them.
  const Case cases[] = {
      {"1234", "1234", std::nullopt},
      {"123456789012", "123456789012", std::nullopt},
      {"0000", "0000", std::nullopt},
      {"123", "123", rule_message},
      {"1234567890123", "1234567890123", rule_message},
      {"", "", rule_message},
      {"12a4", "12a4", rule_message},  // the rule comes before the comparison
      {" 1234", " 1234", rule_message},
      {"1234 ", "1234 ", rule_message},
      {"\uFF11\uFF12\uFF13\uFF14", "\uFF11\uFF12\uFF13\uFF14", rule_message},  // full-width
      {"\u0661\u0662\u0663\u0664", "\u0661\u0662\u0663\u0664", rule_message},  // Arabic-Indic
      {"+1234", "+1234", rule_message},
      {"1234", "1235", mismatch_message},
      {"1234", "", mismatch_message},
      {"1234", " 1234", mismatch_message},
      {"1234", "12a", mismatch_message},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(check_pin_rule(c.pin, c.confirm), c.message) << c.pin << " / " << c.confirm;
  }
}

TEST(HexLower, Bytes) {
  // 0x0F needs its leading zero, or the text would no longer have two characters per byte.
  const std::array<std::uint8_t, 3> bytes{0x00, 0x0F, 0xA0};
  EXPECT_EQ(hex_lower(bytes), "000fa0");
  EXPECT_EQ(hex_lower({}), "");
  const std::array<std::uint8_t, 2> high{0xFF, 0x10};
  EXPECT_EQ(hex_lower(high), "ff10");
}

TEST(PinDigest, KnownValues) {
  // SHA-256 of "marrowgate-tally:00112233445566778899aabbccddeeff:1234".
  EXPECT_EQ(pin_digest("00112233445566778899aabbccddeeff", "1234"),
            "74f418d8a42859843d0c6e86f12036abf48642b4bb1f77b68510ae4248bd972d");
  // An empty PIN is hashed like any other; the length rule isn't applied here.
  EXPECT_EQ(pin_digest("00112233445566778899aabbccddeeff", ""),
            "3f5842ec2d46de13a6cb60837a1f75efe52853e10ad2ef5768eb37f607370827");
}

TEST(NewSalt, FreshLowerHexEachTime) {
  const std::string a = new_salt();
  const std::string b = new_salt();
  EXPECT_EQ(a.size(), 32u);
  EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(a, b);
}

TEST(VerifyPin, TrimsAndComparesExactly) {
  const std::string salt = "00112233445566778899aabbccddeeff";
  const Config config{"kings", "https://kings.example.org", salt, pin_digest(salt, "1234")};
  EXPECT_TRUE(verify_pin(config, "1234"));
  EXPECT_TRUE(verify_pin(config, "  1234\t\n"));
  // Trimming also takes the no-break and the ideographic space. Inner spaces stay, and "01234"
  // fails because PINs are compared as text, not as numbers.
  EXPECT_TRUE(verify_pin(config, "\u00A01234\u3000"));
  EXPECT_FALSE(verify_pin(config, "1235"));
  EXPECT_FALSE(verify_pin(config, ""));
  EXPECT_FALSE(verify_pin(config, "12 34"));
  EXPECT_FALSE(verify_pin(config, "01234"));

  // The stored digest is matched case-sensitively, so the same hex in capitals is refused.
  Config upper = config;
  for (char& c : upper.pin_hash) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_FALSE(verify_pin(upper, "1234"));
}

}  // namespace
}  // namespace qv
