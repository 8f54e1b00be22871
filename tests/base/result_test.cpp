// fail() gives the failure side of any qv::Result, with or without a value.
#include "base/result.h"

#include <gtest/gtest.h>

#include <string>

namespace qv {
namespace {

Result<int> half(int n) {
  if (n % 2 != 0) return fail("odd: " + std::to_string(n));
  return n / 2;
}

Result<void> check(bool ok) {
  if (!ok) return fail("refused");
  return {};
}

TEST(Result, HoldsValueOrMessage) {
  const Result<int> good = half(8);
  ASSERT_TRUE(good);
  EXPECT_TRUE(good.has_value());
  EXPECT_EQ(*good, 4);
  EXPECT_EQ(good.value(), 4);
  EXPECT_EQ(good, 4);

  const Result<int> bad = half(3);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), "odd: 3");
  EXPECT_EQ(bad, fail("odd: 3"));
  EXPECT_EQ(bad.value_or(-1), -1);
}

TEST(Result, VoidResult) {
  EXPECT_TRUE(check(true));
  const Result<void> refused = check(false);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "refused");
  Result<void> passed_on = refused;  // a failure handed on unchanged
  EXPECT_EQ(passed_on.error(), "refused");
  passed_on = Result<void>();
  EXPECT_TRUE(passed_on);
  passed_on = fail("again");
  EXPECT_EQ(passed_on.error(), "again");
}

}  // namespace
}  // namespace qv
