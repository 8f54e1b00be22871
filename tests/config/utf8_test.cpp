/*
 * Checks the UTF-8 test and the repair with one table: a case counts as valid when its repaired
 * text equals its bytes, and the repaired text must itself pass the test.
 */
#include "config/utf8.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

TEST(Utf8, ValidityAndRepair) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string repaired;  // equal to bytes when valid
  };
  const std::string r = "\xEF\xBF\xBD";  // U+FFFD
  // A good start cut short gives one mark for all its bytes, as E2 82 does. In ED A0 80 the A0 may
  // not follow ED, so each byte gets its own mark.
  const Case cases[] = {
      {"empty", "", ""},
      {"ASCII", "kings 1234", "kings 1234"},
      {"two to four bytes", "\u00e9\u4e2d\U0001F600\U0010FFFF", "\u00e9\u4e2d\U0001F600\U0010FFFF"},
      {"lone continuation", "a\x80" "b", "a" + r + "b"},
      {"invalid bytes", "\xC0\xC1\xF5\xFF", r + r + r + r},
      {"overlong slash", "\xC0\xAF", r + r},
      {"overlong three bytes", "\xE0\x80\xAF", r + r + r},
      {"surrogate", "\xED\xA0\x80", r + r + r},
      {"above U+10FFFF", "\xF4\x90\x80\x80", r + r + r + r},
      {"cut short at the end", "ab\xE2\x82", "ab" + r},
      {"cut short in the middle", "\xF0\x9F\x98" "a", r + "a"},
      {"two cut sequences", "\xE2\x82\xE2\x82\xAC", r + "\u20ac"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_valid_utf8(c.bytes), c.bytes == c.repaired) << c.name;
    EXPECT_EQ(to_valid_utf8(c.bytes), c.repaired) << c.name;
    EXPECT_TRUE(is_valid_utf8(to_valid_utf8(c.bytes))) << c.name;
  }
}

}  // namespace
}  // namespace qv
