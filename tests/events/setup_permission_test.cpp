#include "events/setup.h"

#include <functional>
#include <regex>

#include <gtest/gtest.h>

namespace qv {
namespace {

using Phase = SetupPermission::Phase;

constexpr const char* origin = "qvexam://localhost";
const std::string plain_setup = "qvexam://localhost/setup";

AppState configured() {
  AppState app;
  app.config = Config{"kings", "https://kings.example.org", std::string(32, 'a'),
                      std::string(64, 'b')};
  return app;
}

TEST(GrantSetup, GivesAFreshOneTimeAddressEachTime) {
  AppState app = configured();
  const std::string first = grant_setup(app, origin);
  EXPECT_TRUE(std::regex_match(first, std::regex("qvexam://localhost/setup\\?once=[0-9a-f]{32}")))
      << first;
  EXPECT_EQ(app.setup_permission, (SetupPermission{first, Phase::Granted}));
  const std::string second = grant_setup(app, "http://qvexam.localhost");
  EXPECT_TRUE(second.starts_with("http://qvexam.localhost/setup?once="));
  EXPECT_NE(second.substr(second.find('=')), first.substr(first.find('=')));
  EXPECT_EQ(app.setup_permission->address, second) << "a new grant replaces the old one";
}

// One permission's life, step by step: what each step does to it, and what it allows after.
TEST(SetupPermissionLife, OnlyTheHostsNavigationReachesItAndLeavingEndsIt) {
  struct Step {
    const char* what;
    std::function<void(AppState&, const std::string& once)> act;
    std::optional<Phase> phase;  // nothing: the permission has ended
    bool may_open;               // the portal view may go to the one-time address
    bool accepts;                // a "setup" from the document at the one-time address counts
  };
  const auto commit = [](const std::string& address) {
    return [address](AppState& app, const std::string& once) {
      setup_document_committed(app, address.empty() ? once : address);
    };
  };
  const Step steps[] = {
      {"granted", [](AppState&, const std::string&) {}, Phase::Granted, true, false},
      {"the page being left commits a document of its own",
       commit("https://kings.example.org/student"), Phase::Granted, true, false},
      {"the setup page is shown", commit(""), Phase::Shown, true, true},
      {"the same address shown again", commit(""), Phase::Shown, true, true},
      {"the view shows another document", commit("https://kings.example.org/"), std::nullopt,
       false, false},
      {"history brings the address back", commit(""), std::nullopt, false, false},
  };
  AppState app = configured();
  const std::string once = grant_setup(app, origin);
  for (const Step& step : steps) {
    step.act(app, once);
    if (step.phase) {
      ASSERT_TRUE(app.setup_permission.has_value()) << step.what;
      EXPECT_EQ(app.setup_permission->phase, *step.phase) << step.what;
    } else {
      EXPECT_FALSE(app.setup_permission.has_value()) << step.what;
    }
    EXPECT_EQ(setup_may_open(app, once), step.may_open) << step.what;
    EXPECT_EQ(setup_sender_accepted(app, origin, once), step.accepts) << step.what;
    // Never from any other document, local or not.
    for (const std::string& other : {plain_setup, once + "x", std::string("qvexam://localhost/connect"),
                                     std::string("https://kings.example.org/")}) {
      EXPECT_FALSE(setup_sender_accepted(app, origin, other)) << step.what << ": " << other;
    }
  }
}

TEST(SetupPermissionLife, EndSetupEndsItInAnyPhase) {
  for (Phase phase : {Phase::Granted, Phase::Shown}) {
    AppState app = configured();
    app.setup_permission = SetupPermission{plain_setup, phase};
    end_setup(app);
    EXPECT_FALSE(app.setup_permission.has_value());
    EXPECT_FALSE(setup_may_open(app, plain_setup));
  }
}

TEST(SetupPermissionLife, BeforeAnyConfigurationTheSetupPageIsAlwaysThere) {
  AppState app;
  EXPECT_TRUE(setup_may_open(app, plain_setup));
  EXPECT_TRUE(setup_may_open(app, plain_setup + "?again"));
  EXPECT_FALSE(app.setup_permission.has_value());
  // A "setup" counts from the setup page the portal view shows, at either local address.
  EXPECT_FALSE(setup_sender_accepted(app, origin, plain_setup)) << "nothing shown yet";
  for (const std::string& shown : {plain_setup, std::string("qvexam://localhost/connect")}) {
    app.portal_document = shown;
    EXPECT_TRUE(setup_sender_accepted(app, origin, shown)) << shown;
    for (const std::string& other :
         {plain_setup + "?x", std::string("qvexam://localhost/bar"),
          std::string("http://qvexam.localhost/setup"), std::string("https://kings.example.org/setup")}) {
      EXPECT_FALSE(setup_sender_accepted(app, origin, other)) << shown << ": " << other;
    }
  }
  app.portal_document = "qvexam://localhost/bar";
  EXPECT_FALSE(setup_sender_accepted(app, origin, "qvexam://localhost/bar"));
}

}  // namespace
}  // namespace qv
