/*
 * Checks address comparisons in which a matching beginning is not enough: the character after the
 * base or host must end it.
 */
#include "pages/origin.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

TEST(LiesWithin, NeedsABoundaryAfterTheBase) {
  struct Case {
    const char* address;
    const char* base;
    bool expected;
  };
  const Case cases[] = {
      {"https://a.example", "https://a.example", true},
      {"https://a.example/x", "https://a.example", true},
      {"https://a.example?q", "https://a.example", true},
      {"https://a.example#f", "https://a.example", true},
      {"https://a.example.evil", "https://a.example", false},
      {"https://a.exampl", "https://a.example", false},
      {"HTTPS://a.example", "https://a.example", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lies_within(c.address, c.base), c.expected) << c.address << " within " << c.base;
  }
}

// Even a port after localhost makes the address foreign, as does any longer host name.
TEST(IsLocalOrigin, AcceptsTheThreeFormsOnly) {
  EXPECT_TRUE(is_local_origin("qvexam://localhost/bar"));
  EXPECT_TRUE(is_local_origin("http://qvexam.localhost/connect?x=1"));
  EXPECT_TRUE(is_local_origin("https://qvexam.localhost"));
  EXPECT_FALSE(is_local_origin("http://qvexam.localhost.evil/bar"));
  EXPECT_FALSE(is_local_origin("http://qvexam.localhostx/"));
  EXPECT_FALSE(is_local_origin("qvexam://localhost:8080/bar"));
  EXPECT_FALSE(is_local_origin(""));
}

}  // namespace
}  // namespace qv
