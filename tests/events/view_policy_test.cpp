/*
 * Checks how text posted by a page becomes an event for the loop, and how a download is told from
 * a page shown in place. A message has to be a single JSON object within the size cap; it then
 * leaves bar_message or portal_message as its own event type, with the parsed value and the
 * sender's address as sender_address gives it.
 */
#include "events/view_policy.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

TEST(SenderAddress, LeavesOutTheFragmentOnly) {
  EXPECT_EQ(sender_address("https://s.example/a/b?x=1#part"), "https://s.example/a/b?x=1");
  EXPECT_EQ(sender_address("https://s.example/a?q#"), "https://s.example/a?q");
  EXPECT_EQ(sender_address("qvexam://localhost/connect"), "qvexam://localhost/connect");
  EXPECT_EQ(sender_address(""), "");
}

TEST(PageMessages, OnlyJsonObjectsBecomeEvents) {
  // Built by count, because a string made from a plain literal would end before the NUL.
  const std::string nul(1, '\0');
  const std::string dropped[] = {"[1,2]", "42", "\"text\"", "null", "true", "{", "{\"a\":1} x", "",
                                 "{\"a\":1}{}",
                                 // A message is its whole text: a NUL does not end it.
                                 R"({"kind":"held","ids":["4242"],"reason":"load"})" + nul + "x",
                                 R"({"kind":"home"})" + nul,
                                 // Longer than any message of the kiosk's, however well formed.
                                 R"({"kind":"home","pad":")" + std::string(message_size_cap, 'x') + R"("})"};
  for (const std::string& text : dropped) {
    EXPECT_FALSE(bar_message(text, "qvexam://localhost/bar")) << text;
    EXPECT_FALSE(portal_message(text, "https://s.example/")) << text;
  }
}

TEST(PageMessages, AreTakenUpToTheSizeCap) {
  const std::string head = R"({"kind":"home","pad":")";
  const std::string tail = R"("})";
  // The padding fills what head and tail leave, so the text is exactly as long as the cap. One
  // space more is still valid JSON, so only its size can have it refused.
  const std::string longest = head + std::string(message_size_cap - head.size() - tail.size(), 'x') + tail;
  ASSERT_EQ(longest.size(), message_size_cap);
  EXPECT_TRUE(bar_message(longest, "qvexam://localhost/bar"));
  EXPECT_TRUE(portal_message(longest, "https://s.example/"));
  EXPECT_FALSE(portal_message(longest + " ", "https://s.example/"));
}

TEST(PageMessages, CarryTheSendersAddressWithoutItsFragment) {
  auto bar = bar_message(R"({"kind":"home"})", "qvexam://localhost/bar#top");
  ASSERT_TRUE(bar);
  const auto& b = std::get<BarMessage>(*bar);
  EXPECT_EQ(b.url, "qvexam://localhost/bar");
  EXPECT_EQ(b.value["kind"], "home");

  // Spaces around the object are allowed, and the query stays in the address.
  auto portal = portal_message(R"( {"kind":"held","ids":["1"]} )", "https://s.example/t?x=1#f");
  ASSERT_TRUE(portal);
  const auto& p = std::get<PortalMessage>(*portal);
  EXPECT_EQ(p.url, "https://s.example/t?x=1");
  EXPECT_EQ(p.value["ids"][0], "1");
}

// The type is what stands before the first semicolon, trimmed and compared whole without regard to
// case, so a file name containing the word does not count.
TEST(IsAttachment, ReadsTheDispositionType) {
  struct Case {
    const char* value;
    bool expected;
  };
  const Case cases[] = {
      {"attachment", true},
      {"attachment; filename=\"answers.csv\"", true},
      {"  Attachment ;filename=a", true},
      {"ATTACHMENT", true},
      {"inline", false},
      {"inline; filename=\"attachment.pdf\"", false},
      {"attachments", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_attachment(c.value), c.expected) << c.value;
}

}  // namespace
}  // namespace qv
