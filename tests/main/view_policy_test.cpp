/*
 * Checks which addresses the bar and portal views may open, which page messages become events, and
 * which responses count as attachments. The portal rule reads the shared application state, so its
 * tests wrap a configured or empty state and in one case hold it while asking. The other functions
 * are tested on strings alone. Messages are followed from raw text and view address to an event
 * that carries the parsed JSON and the address without its fragment.
 */
#include "main/view_policy.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

// The last two fields are fixed filler of 32 and 64 characters; the portal is what the address
// rule is tested against.
AppState configured(std::string portal) {
  AppState state;
  state.config = Config{"demo", std::move(portal), std::string(32, 'a'), std::string(64, 'b')};
  return state;
}

TEST(BarMayOpen, LocalPagesOnly) {
  EXPECT_TRUE(bar_may_open("qvexam://localhost/bar"));
  EXPECT_TRUE(bar_may_open("qvexam://localhost/bar?x#y"));
  EXPECT_FALSE(bar_may_open("http://127.0.0.1:8080/"));
  EXPECT_FALSE(bar_may_open("qvexam://localhost.evil/bar"));
  EXPECT_FALSE(bar_may_open("about:blank"));
}

TEST(PortalMayOpen, LocalPagesAndThePortal) {
  struct Case {
    const char* address;
    bool expected;
  };
  const Case cases[] = {
      {"qvexam://localhost/connect", true},
      {"qvexam://localhost/setup", true},
      {"https://school.example", true},
      {"https://school.example/student/tests/42", true},
      {"https://school.example?next=1", true},
      {"https://school.example.evil/", false},
      {"https://school.examplex/", false},
      {"http://school.example/", false},
      {"https://other.example/?r=https://school.example", false},
      {"about:blank", false},
      {"", false},
  };
  SharedState app(configured("https://school.example"));
  for (const Case& c : cases) EXPECT_EQ(portal_may_open(app, c.address), c.expected) << c.address;
}

TEST(PortalMayOpen, WithoutConfigurationLocalPagesOnly) {
  SharedState app{AppState{}};
  EXPECT_TRUE(portal_may_open(app, "qvexam://localhost/setup"));
  EXPECT_FALSE(portal_may_open(app, "https://school.example/"));
}

TEST(PortalMayOpen, StateInUseAllowsLocalPagesOnlyAndDoesNotWait) {
  SharedState app(configured("https://school.example"));
  // Holds the state on this same thread, so a portal_may_open that waited for it would hang the
  // test. It must refuse the portal at once instead, while local pages need no state.
  auto held = app.take();
  EXPECT_TRUE(portal_may_open(app, "qvexam://localhost/connect"));
  EXPECT_FALSE(portal_may_open(app, "https://school.example/"));
  // Asking must not release the hold taken above.
  EXPECT_TRUE(app.in_use());
  held.give_back();
  EXPECT_TRUE(portal_may_open(app, "https://school.example/"));
  EXPECT_FALSE(app.in_use());
}

// The cut is at "#", even when nothing follows it: "a?q#" becomes "a?q", with the query kept.
TEST(SenderAddress, LeavesOutTheFragmentOnly) {
  EXPECT_EQ(sender_address("https://s.example/a/b?x=1#part"), "https://s.example/a/b?x=1");
  EXPECT_EQ(sender_address("https://s.example/a?q#"), "https://s.example/a?q");
  EXPECT_EQ(sender_address("qvexam://localhost/connect"), "qvexam://localhost/connect");
  EXPECT_EQ(sender_address(""), "");
}

TEST(PageMessages, OnlyJsonObjectsBecomeEvents) {
  // The whole text must be one object, so an object followed by other text or by a second object
  // is dropped as well.
  const char* dropped[] = {"[1,2]", "42", "\"text\"", "null", "true", "{", "{\"a\":1} x", "",
                           "{\"a\":1}{}"};
  for (const char* text : dropped) {
    EXPECT_FALSE(bar_message(text, "qvexam://localhost/bar")) << text;
    EXPECT_FALSE(portal_message(text, "https://s.example/")) << text;
  }
}

TEST(PageMessages, CarryTheViewAddressWithoutItsFragment) {
  auto bar = bar_message(R"({"kind":"home"})", "qvexam://localhost/bar#top");
  ASSERT_TRUE(bar);
  const auto& b = std::get<BarMessage>(*bar);
  EXPECT_EQ(b.url, "qvexam://localhost/bar");
  EXPECT_EQ(b.value["kind"], "home");

  // Blanks around the object are valid JSON and do not cause a refusal.
  auto portal = portal_message(R"( {"kind":"held","ids":["1"]} )", "https://s.example/t?x=1#f");
  ASSERT_TRUE(portal);
  const auto& p = std::get<PortalMessage>(*portal);
  EXPECT_EQ(p.url, "https://s.example/t?x=1");
  EXPECT_EQ(p.value["ids"][0], "1");
}

TEST(IsAttachment, ReadsTheDispositionType) {
  struct Case {
    const char* value;
    bool expected;
  };
  // Only the word before the first ";" counts, without blanks and in any letter case. A file name
  // containing "attachment" does not make an inline response one, and "attachments" is a different
  // word.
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
