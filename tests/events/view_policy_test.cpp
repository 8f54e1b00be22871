#include "events/view_policy.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

AppState configured(std::string portal) {
  AppState state;
  state.config = Config{"demo", std::move(portal), std::string(32, 'a'), std::string(64, 'b')};
  return state;
}

constexpr const char* origin = "qvexam://localhost";

TEST(BarMayOpen, TheBarPageAndNothingElse) {
  struct Case {
    const char* address;
    bool expected;
  };
  const Case cases[] = {
      {"qvexam://localhost/bar", true},
      {"qvexam://localhost/bar?x#y", false},
      {"qvexam://localhost/bar/", false},
      {"qvexam://localhost/connect", false},
      {"qvexam://localhost/setup", false},
      {"qvexam://localhost", false},
      {"http://qvexam.localhost/bar", false},
      {"http://127.0.0.1:8080/", false},
      {"qvexam://localhost.evil/bar", false},
      {"about:blank", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(bar_may_open(origin, c.address), c.expected) << c.address;
  EXPECT_TRUE(bar_may_open("http://qvexam.localhost", "http://qvexam.localhost/bar"));
}

TEST(PortalMayOpen, TheConnectPageAndThePortal) {
  struct Case {
    const char* address;
    bool expected;
  };
  const Case cases[] = {
      {"qvexam://localhost/connect", true},
      {"qvexam://localhost/connect?from=home#x", true},
      {"qvexam://localhost/setup", false},
      {"qvexam://localhost/bar", false},
      {"qvexam://localhost/", false},
      {"qvexam://localhost/favicon.ico", false},
      {"http://qvexam.localhost/connect", false},
      {"https://qvexam.localhost/connect", false},
      {"https://school.example", true},
      {"https://school.example/student/tests/42", true},
      {"https://school.example?next=1", true},
      {"https://school.example.evil/", false},
      {"https://school.examplex/", false},
      {"http://school.example/", false},
      {"https://other.example/?r=https://school.example", false},
      {"about:blank", false},
      {"data:text/html,x", false},
      {"", false},
  };
  const AppState app = configured("https://school.example");
  for (const Case& c : cases) {
    EXPECT_EQ(portal_may_open(app, origin, c.address), c.expected) << c.address;
  }
}

TEST(PortalMayOpen, TheSetupPageOnlyWhilePermitted) {
  const std::string once = "qvexam://localhost/setup?once=00112233445566778899aabbccddeeff";
  AppState configured_state = configured("https://school.example");
  EXPECT_FALSE(portal_may_open(configured_state, origin, once));
  configured_state.setup_permission = SetupPermission{once};
  EXPECT_TRUE(portal_may_open(configured_state, origin, once));
  EXPECT_FALSE(portal_may_open(configured_state, origin, "qvexam://localhost/setup"));
  EXPECT_FALSE(portal_may_open(configured_state, origin, once + "0"));

  // Before any configuration: the setup page always, and nothing outside the local pages.
  const AppState unconfigured;
  EXPECT_TRUE(portal_may_open(unconfigured, origin, "qvexam://localhost/setup"));
  EXPECT_TRUE(portal_may_open(unconfigured, origin, "qvexam://localhost/connect"));
  EXPECT_FALSE(portal_may_open(unconfigured, origin, "https://school.example/"));
  EXPECT_FALSE(portal_may_open(unconfigured, origin, "about:blank"));
}

TEST(FirstPage, IsTheBarAndTheConnectPageUnderTheShellsOrigin) {
  EXPECT_EQ(first_page(View::Bar, origin), "qvexam://localhost/bar");
  EXPECT_EQ(first_page(View::Portal, origin), "qvexam://localhost/connect");
  EXPECT_EQ(first_page(View::Portal, "http://qvexam.localhost"), "http://qvexam.localhost/connect");
}

TEST(SenderAddress, LeavesOutTheFragmentOnly) {
  EXPECT_EQ(sender_address("https://s.example/a/b?x=1#part"), "https://s.example/a/b?x=1");
  EXPECT_EQ(sender_address("https://s.example/a?q#"), "https://s.example/a?q");
  EXPECT_EQ(sender_address("qvexam://localhost/connect"), "qvexam://localhost/connect");
  EXPECT_EQ(sender_address(""), "");
}

TEST(PageMessages, OnlyJsonObjectsBecomeEvents) {
  const std::string nul(1, '\0');
  const std::string dropped[] = {"[1,2]", "42", "\"text\"", "null", "true", "{", "{\"a\":1} x", "",
                                 "{\"a\":1}{}",
                                 // A message is its whole text: a NUL does not end it.
                                 R"({"kind":"held","ids":["4242"],"reason":"load"})" + nul + "x",
                                 R"({"kind":"home"})" + nul};
  for (const std::string& text : dropped) {
    EXPECT_FALSE(bar_message(text, "qvexam://localhost/bar")) << text;
    EXPECT_FALSE(portal_message(text, "https://s.example/")) << text;
  }
}

TEST(PageMessages, CarryTheSendersAddressWithoutItsFragment) {
  auto bar = bar_message(R"({"kind":"home"})", "qvexam://localhost/bar#top");
  ASSERT_TRUE(bar);
  const auto& b = std::get<BarMessage>(*bar);
  EXPECT_EQ(b.url, "qvexam://localhost/bar");
  EXPECT_EQ(b.value["kind"], "home");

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
