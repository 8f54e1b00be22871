// qv::Result behaves as std::expected<T, std::string> in every build: with g++ it is
// std::expected itself, with clang (sanitizer and fuzzing builds) the stand-in of result.h.
#include "base/result.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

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

TEST(Result, DefaultConstructsValue) {
  const Result<std::string> empty = {};
  ASSERT_TRUE(empty);
  EXPECT_EQ(*empty, "");
}

TEST(Result, CopyMoveAndAssignBetweenSides) {
  Result<std::vector<std::string>> r = std::vector<std::string>{"a", "b"};
  Result<std::vector<std::string>> copy = r;
  EXPECT_EQ(copy->size(), 2u);
  copy = fail("gone");
  EXPECT_FALSE(copy);
  copy = r;
  ASSERT_TRUE(copy);
  EXPECT_EQ((*copy)[1], "b");
  Result<std::vector<std::string>> moved = std::move(copy);
  EXPECT_EQ(moved->front(), "a");
  moved = std::vector<std::string>{"c"};
  EXPECT_EQ(moved->size(), 1u);
  moved.emplace(std::vector<std::string>{"x", "y", "z"});
  EXPECT_EQ(moved->size(), 3u);

  Result<std::unique_ptr<int>> owned = std::make_unique<int>(7);
  std::unique_ptr<int> taken = *std::move(owned);
  EXPECT_EQ(*taken, 7);
}

TEST(Result, ValueOfFailureThrows) {
  const Result<int> bad = half(1);
  EXPECT_ANY_THROW((void)bad.value());
  EXPECT_ANY_THROW(check(false).value());
}

}  // namespace
}  // namespace qv
