// The school's sign-in hosts in the portal view: the identity provider's pages on the way from
// the portal and back, with nothing of the portal's own rights.
#include <gtest/gtest.h>

#include "events/addresses.h"
#include "events/media.h"
#include "events/navigation.h"
#include "events/scripts.h"
#include "events/view_policy.h"
#include "fixture.h"

namespace qv::testing {
namespace {

const std::string login = "https://login.example.net";
const std::string mfa = "https://mfa.example.net:8443";
const std::string login_page = login + "/authorize?client_id=kings";
const std::string mfa_page = mfa + "/challenge";
const std::string third = "https://help.example.com/forgot";
const std::string connect = std::string(origin) + "/connect";
const std::string elsewhere = std::string(origin) + "/elsewhere";
const std::string paper = std::string(portal) + "/student/tests/7";

AppState with_sign_in(std::optional<std::string> shown, std::vector<std::string> hosts = {login, mfa}) {
  AppState app;
  app.config = test_config();
  app.config->sign_in = std::move(hosts);
  app.portal_document = std::move(shown);
  return app;
}

TEST(SignInPolicy, OnSignInIsWithinANamedHost) {
  const AppState app = with_sign_in(std::nullopt);
  for (const std::string& yes : {login, login + "/", login_page, mfa + "?x", mfa_page}) {
    EXPECT_TRUE(on_sign_in(app, yes)) << yes;
  }
  for (const std::string& no : {std::string("https://login.example.net.evil/"),
                                std::string("https://login.example.netx/"),
                                std::string("http://login.example.net/"),
                                std::string("https://mfa.example.net/"), std::string(portal), third,
                                std::string("")}) {
    EXPECT_FALSE(on_sign_in(app, no)) << no;
  }
  EXPECT_FALSE(on_sign_in(AppState{}, login_page)) << "no configuration";
}

// Which document the portal view shows decides whether a provider's page may be the next.
TEST(SignInPolicy, TheProvidersPagesOnlyOnTheWayFromThePortal) {
  struct Case {
    std::optional<std::string> shown;
    bool expected;
  };
  const Case cases[] = {
      {paper, true},                      // a redirect or a navigation from a portal page
      {std::string(portal) + "/", true},
      {login_page, true},                 // the provider's own steps
      {mfa_page, true},                   // among its hosts
      {connect, true},                    // the kiosk's trip, on its way to the portal
      {std::nullopt, false},              // nothing shown yet
      {elsewhere, false},
      {std::string(origin) + "/setup?once=00", false},
      {third, false},
  };
  for (const Case& c : cases) {
    const AppState app = with_sign_in(c.shown);
    const std::string what = c.shown.value_or("nothing");
    for (const std::string& address : {login_page, mfa_page}) {
      EXPECT_EQ(may_show(app, origin, View::Portal, address), c.expected) << what << " -> " << address;
      EXPECT_EQ(may_navigate(app, origin, View::Portal, {.address = address}), c.expected) << what;
      EXPECT_EQ(may_navigate(app, origin, View::Portal, {.address = address, .redirect = true}),
                c.expected) << what;
    }
    // The portal stays where it always may go, a third host where it never may; the bar view
    // never shows either.
    EXPECT_TRUE(may_show(app, origin, View::Portal, paper)) << what;
    EXPECT_FALSE(may_show(app, origin, View::Portal, third)) << what;
    EXPECT_FALSE(may_show(app, origin, View::Bar, login_page)) << what;
  }
  // Without sign-in hosts the provider is another host, as ever.
  for (const std::optional<std::string>& shown : {std::optional<std::string>(paper),
                                                  std::optional<std::string>(connect)}) {
    EXPECT_FALSE(may_show(with_sign_in(shown, {}), origin, View::Portal, login_page));
  }
}

// Frames inside the provider's pages load only its hosts; links out of them go nowhere. The
// portal's pages keep their frames as they were.
TEST(SignInPolicy, FramesAndLinksOfTheProvidersPages) {
  struct Case {
    const char* what;
    std::string shown;  // the core's record of the document
    std::string top;    // the engine's, where the shell names it
    Frame frame;
    std::string address;
    bool expected;
  };
  const std::string blank = "about:blank";
  const Case cases[] = {
      {"provider frames its own host", login_page, "", Frame::Sub, login + "/frame", true},
      {"provider frames its other host", login_page, "", Frame::Sub, mfa_page, true},
      {"provider frames a third host", login_page, "", Frame::Sub, third, false},
      {"provider frames the portal", login_page, "", Frame::Sub, paper, false},
      {"provider frames a page of its own making", login_page, "", Frame::Sub, blank, true},
      {"provider frames data", login_page, "", Frame::Sub, "data:text/html,x", true},
      {"provider frames the engine's pages", login_page, "", Frame::Sub, "file:///etc/passwd", false},
      {"provider links to a third host", login_page, "", Frame::Main, third, false},
      {"provider goes back to the portal", login_page, "", Frame::Main, paper + "?code=1", true},
      {"provider's link or frame, not told apart: third host", login_page, "", Frame::Unknown, third, false},
      {"not told apart: back to the portal", login_page, "", Frame::Unknown, paper, true},
      {"not told apart: its own host", login_page, "", Frame::Unknown, mfa_page, true},
      {"not told apart: its own making", login_page, "", Frame::Unknown, blank, true},
      {"portal frames a third host", paper, "", Frame::Sub, third, true},
      {"portal frames the provider", paper, "", Frame::Sub, login_page, true},
      {"portal, not told apart, a third host (its response decides)", paper, "", Frame::Unknown, third, true},
      {"the engine already shows the provider's page", paper, login_page, Frame::Sub, third, false},
      {"the engine already shows the provider's page, not told apart", paper, login_page, Frame::Unknown, third, false},
      {"the engine already shows the portal's page", login_page, paper, Frame::Sub, third, true},
      {"the engine already shows the portal's page, not told apart", login_page, paper, Frame::Unknown, third, true},
  };
  for (const Case& c : cases) {
    const AppState app = with_sign_in(c.shown);
    EXPECT_EQ(may_navigate(app, origin, View::Portal,
                           {.address = c.address, .frame = c.frame, .top = c.top}),
              c.expected)
        << c.what;
  }
}

TEST(SignInPolicy, TheProviderIsGrantedNothing) {
  for (const Permission permission :
       {Permission::ClipboardRead, Permission::Microphone, Permission::Camera,
        Permission::PointerLock, Permission::Geolocation, Permission::Other}) {
    EXPECT_FALSE(may_grant(with_sign_in(login_page), View::Portal, permission));
    EXPECT_FALSE(may_grant(with_sign_in(paper), View::Portal, permission, login_page))
        << "the engine's document counts first";
  }
  EXPECT_TRUE(may_grant(with_sign_in(paper), View::Portal, Permission::ClipboardRead));
  EXPECT_TRUE(may_grant(with_sign_in(login_page), View::Portal, Permission::ClipboardRead, paper));
  EXPECT_TRUE(may_grant(with_sign_in(login_page), View::Bar, Permission::ClipboardRead));
  // HTTP authentication stays refused, from the provider too.
  EXPECT_FALSE(may_ask_credentials(with_sign_in(login_page), View::Portal, login_page));
  // Nor the microphone or the camera, whatever was allowed this sitting.
  AppState app = with_sign_in(login_page);
  app.state.microphone = true;
  app.state.camera = true;
  EXPECT_EQ(decide_media(app, MediaRequested{View::Portal, {1, true, true}, std::nullopt}),
            MediaDecision::Refuse);
  EXPECT_EQ(decide_media(app, MediaRequested{View::Portal, {1, true, false}, login_page}),
            MediaDecision::Refuse);
}

class SignInTest : public EventsTest {
 protected:
  SignInTest() {
    configure();
    app().config->sign_in = {login, mfa};
  }
};

// Signing in through the provider: its pages are shown and left alone; the update check, the
// held scan and leave warnings go by the portal's pages only.
TEST_F(SignInTest, TheProvidersPagesAreNotThePortals) {
  app().state.held = {"7"};
  show_in_portal(connect);
  send(ViewCommitted{View::Portal, std::string(portal) + "/"});
  loaded(std::string(portal) + "/");
  ASSERT_EQ(app().state.last_url, std::string(portal) + "/");
  clear_recorded();

  // The portal sends the candidate to sign in: shown, nothing put back, nothing run.
  send(ViewCommitted{View::Portal, login_page});
  loaded(login_page);
  send(ViewCommitted{View::Portal, mfa_page});
  loaded(mfa_page);
  EXPECT_EQ(app().portal_document, mfa_page);
  EXPECT_TRUE(recorded.opened.empty());
  EXPECT_TRUE(recorded.scripts.empty()) << "no held scan, no update check";
  EXPECT_EQ(app().state.last_url, std::string(portal) + "/") << "the provider's page is not kept";
  EXPECT_FALSE(app().elsewhere);

  // The provider's messages count for nothing.
  portal_message(mfa_page, {{"kind", "held"}, {"ids", nlohmann::json::array()}, {"reason", "load"}});
  portal_message(mfa_page, {{"kind", "latest"}, {"data", {{"min_supported_version", "99.0"}}}});
  EXPECT_EQ(app().state.held, std::vector<std::string>{"7"});
  EXPECT_FALSE(app().update_notice);

  // The held scan's repeat waits for the portal's pages.
  advance(std::chrono::minutes(5));
  tick();
  EXPECT_TRUE(recorded.scripts.empty());

  // Exit app from the provider's page warns by what the portal last said, without a scan.
  unlock();
  clear_recorded();
  bar({{"kind", "exit"}});
  EXPECT_TRUE(scripts_in(View::Portal).empty());
  EXPECT_TRUE(warned_leave(app().leave).has_value()) << "1 paper held";
  bar({{"kind", "cancel"}});

  // Back to the portal, signed in.
  clear_recorded();
  send(ViewCommitted{View::Portal, paper});
  loaded(paper);
  EXPECT_EQ(app().state.last_url, paper);
  EXPECT_FALSE(scripts_in(View::Portal).empty()) << "the held scan runs again";
}

// Home, recovery and the kiosk's start land on the portal, never on the provider's page.
TEST_F(SignInTest, TheKiosksOwnTripsLandOnThePortal) {
  app().state.last_url = paper;
  show_in_portal(paper);
  show_in_portal(login_page);
  clear_recorded();
  bar({{"kind", "home"}});
  EXPECT_EQ(opened_in(View::Portal), std::vector<std::string>{connect});
  EXPECT_EQ(app().pending_target, std::string(portal) + "/");

  show_in_portal(connect);
  show_in_portal(paper);
  show_in_portal(login_page);
  clear_recorded();
  send(ViewCrashed{View::Portal});
  EXPECT_EQ(opened_in(View::Portal), std::vector<std::string>{connect});
  EXPECT_EQ(app().state.last_url, paper);

  // The trip's connect page steps on to the portal, which sends it to sign in: no elsewhere page.
  clear_recorded();
  show_in_portal(connect);
  EXPECT_TRUE(may_navigate(app(), origin, View::Portal, {.address = login_page, .redirect = true}));
  send(ViewCommitted{View::Portal, login_page});
  EXPECT_TRUE(recorded.opened.empty());
  EXPECT_EQ(app().portal_document, login_page);
}

// A provider that leads where the view may not go is caught by the rules for any page: its own
// refused navigation leaves it as it is, and a document it keeps replacing is put back once.
TEST_F(SignInTest, AProviderThatBouncesIsCaughtByTheLoopRules) {
  show_in_portal(paper);
  show_in_portal(login_page);
  send(NavigationFailed{View::Portal, third, false, true, true});
  EXPECT_TRUE(recorded.opened.empty()) << "a redirect of the provider's own navigation";
  EXPECT_EQ(recorded.reports.size(), 1u);

  const Instant start = now();
  while (now() - start < std::chrono::seconds(10)) {
    send(ViewCommitted{View::Portal, "about:blank", false});
    const auto opened = opened_in(View::Portal);
    if (!opened.empty()) send(ViewCommitted{View::Portal, opened.back()});
    advance(std::chrono::milliseconds(100));
  }
  const auto opened = opened_in(View::Portal);
  EXPECT_EQ(std::count(opened.begin(), opened.end(), login_page), 1) << "put back once";
  EXPECT_EQ(opened.back(), elsewhere);
}

// Read aloud, an access arrangement, reads the provider's pages too.
TEST_F(SignInTest, ReadAloudReadsTheProvidersPages) {
  unlock();
  bar({{"kind", "access"}, {"set", "read_aloud"}, {"value", true}});
  bar({{"kind", "cancel"}});
  show_in_portal(paper);
  show_in_portal(login_page);
  ASSERT_EQ(app().portal_document, login_page);
  clear_recorded();
  bar({{"kind", "read"}});
  EXPECT_EQ(recorded.own_scripts.size(), 1u);
}

}  // namespace
}  // namespace qv::testing
