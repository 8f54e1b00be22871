#include "events/refusals.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "events/navigation.h"
#include "events/recovery.h"
#include "fixture.h"
#include "pages/page_server.h"

namespace qv::testing {
namespace {

const std::string connect = std::string(origin) + "/connect";
const std::string elsewhere = std::string(origin) + "/elsewhere";
const std::string paper = std::string(portal) + "/student/tests/7";

class RefusalsTest : public EventsTest {
 protected:
  RefusalsTest() { configure(); }

  // The portal view's main-frame load refused at `address`.
  void refused(const std::string& address, bool redirect = false) {
    send(NavigationFailed{View::Portal, address, false, true, redirect});
  }
  // The host's navigation to the connect page arrives, as at start, Home or recovery.
  void connect_page_shows() { send(ViewCommitted{View::Portal, connect}); }
  // Loads the host started in the portal view of anything but its own pages.
  std::size_t portal_requests() const {
    const auto opened = opened_in(View::Portal);
    return static_cast<std::size_t>(std::count_if(opened.begin(), opened.end(), [](const std::string& a) {
      return a.starts_with(portal);
    }));
  }
  std::string served_elsewhere() {
    const PageResponse page = serve_local_page(app(), View::Portal, elsewhere, embedded_templates());
    return page.status == 200 ? page.body : "";
  }
};

TEST_F(RefusalsTest, APagesOwnRefusedNavigationLeavesThePageAsItIs) {
  show_in_portal(paper);
  for (int i = 0; i < 20; ++i) {
    refused("https://other.example/x");
    refused("about:blank", /*redirect=*/true);
    advance(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(opened_in(View::Portal).empty());
  EXPECT_FALSE(app().elsewhere);
  // Each address once within the minute; again after it.
  EXPECT_EQ(recorded.reports.size(), 2u);
  advance(std::chrono::seconds(61));
  refused("https://other.example/x");
  EXPECT_EQ(recorded.reports.size(), 3u);
  EXPECT_NE(recorded.reports.back().find("https://other.example/x"), std::string::npos);
}

TEST_F(RefusalsTest, AReportIsOneLineOfPlainText) {
  show_in_portal(paper);
  refused("https://other.example/a\nb\x1b[31m" + std::string(1000, 'x'));
  ASSERT_EQ(recorded.reports.size(), 1u);
  const std::string& line = recorded.reports[0];
  EXPECT_EQ(line.find('\n'), std::string::npos);
  EXPECT_EQ(line.find('\x1b'), std::string::npos);
  EXPECT_LT(line.size(), 400u);
}

// A page whose refresh (or script) leads to a document the view may not show, every time it
// loads: put back once, then the elsewhere page, whatever the page keeps doing.
TEST_F(RefusalsTest, ARefreshLoopIsPutBackOnceThenSentToTheElsewherePage) {
  show_in_portal(paper);
  const Instant start = now();
  while (now() - start < std::chrono::seconds(10)) {
    // The engine shows the refresh's empty document; the view shows what the kiosk opened.
    send(ViewCommitted{View::Portal, "about:blank", false});
    const auto opened = opened_in(View::Portal);
    if (!opened.empty()) send(ViewCommitted{View::Portal, opened.back()});
    advance(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(portal_requests(), 1u) << "the paper put back once";
  ASSERT_TRUE(app().elsewhere);
  EXPECT_EQ(app().elsewhere->host, "about:blank");
  EXPECT_EQ(opened_in(View::Portal).back(), elsewhere);
}

TEST_F(RefusalsTest, ADocumentShownAnewMayBePutBackAgain) {
  show_in_portal(paper);
  send(ViewCommitted{View::Portal, "about:blank", false});
  ASSERT_EQ(opened_in(View::Portal), std::vector<std::string>{paper});
  send(ViewCommitted{View::Portal, paper});
  advance(std::chrono::seconds(2));
  // The candidate opens the paper again (the page's own navigation): it was shown anew.
  send(ViewCommitted{View::Portal, paper});
  send(ViewCommitted{View::Portal, "about:blank", false});
  EXPECT_EQ(opened_in(View::Portal), (std::vector<std::string>{paper, paper}));
  // Two documents are never put back within a second of each other.
  send(ViewCommitted{View::Portal, paper});
  const std::string other = std::string(portal) + "/student/tests/8";
  send(ViewCommitted{View::Portal, other});
  send(ViewCommitted{View::Portal, "about:blank", false});
  EXPECT_EQ(opened_in(View::Portal).back(), elsewhere);
}

// The kiosk's own trip to the portal, at start, after Home and after a crash: the connect page
// steps on to the portal, which sends it to another host.
TEST_F(RefusalsTest, TheHostsTripSentElsewhereShowsWhereAndTriesAgainLater) {
  enum class Trip { Start, Home, Recovery };
  for (const Trip trip : {Trip::Start, Trip::Home, Trip::Recovery}) {
    app().elsewhere.reset();
    app().portal_navigation.reset();
    clear_recorded();
    if (trip != Trip::Start) show_in_portal(paper);
    if (trip == Trip::Home) bar({{"kind", "home"}});
    if (trip == Trip::Recovery) send(ViewCrashed{View::Portal});
    connect_page_shows();
    const int name = static_cast<int>(trip);
    refused("https://sso.example:8443/login?next=/");
    ASSERT_TRUE(app().elsewhere) << name;
    EXPECT_EQ(app().elsewhere->host, "sso.example:8443") << name;
    EXPECT_EQ(opened_in(View::Portal).back(), elsewhere) << name;
    send(ViewCommitted{View::Portal, elsewhere});
    EXPECT_NE(served_elsewhere().find("sso.example:8443"), std::string::npos) << name;
  }

  // Tries again after 15 s, 30 s, 60 s ... up to 5 minutes, through the connect page.
  std::vector<std::chrono::seconds> waits;
  Instant shown = now();
  for (int i = 0; i < 7; ++i) {
    clear_recorded();
    while (opened_in(View::Portal).empty()) {
      advance(std::chrono::seconds(1));
      tick();
    }
    waits.push_back(std::chrono::duration_cast<std::chrono::seconds>(now() - shown));
    EXPECT_EQ(opened_in(View::Portal), std::vector<std::string>{connect});
    connect_page_shows();
    refused("https://sso.example:8443/login");
    send(ViewCommitted{View::Portal, elsewhere});
    shown = now();
  }
  using std::chrono::seconds;
  EXPECT_EQ(waits, (std::vector<seconds>{seconds(15), seconds(30), seconds(60), seconds(120),
                                         seconds(240), seconds(300), seconds(300)}));

  // Try again goes at once; only the elsewhere page's own message counts.
  clear_recorded();
  portal_message(paper, {{"kind", "retry"}});
  portal_message(std::string(origin) + "/connect", {{"kind", "retry"}});
  EXPECT_TRUE(opened_in(View::Portal).empty());
  portal_message(elsewhere, {{"kind", "retry"}});
  EXPECT_EQ(opened_in(View::Portal), std::vector<std::string>{connect});

  // The trip arrives: the page is gone for good.
  connect_page_shows();
  send(ViewCommitted{View::Portal, std::string(portal) + "/"});
  EXPECT_FALSE(app().elsewhere);
  EXPECT_EQ(served_elsewhere(), "");
}

// The same trip failing on the network on its way, at the portal or where it redirected:
// the same page names what failed and where, and the trip is tried again in the same way.
TEST_F(RefusalsTest, TheHostsTripFailingOnTheWayShowsWhatFailedAndWhere) {
  const std::pair<NetworkError, const char*> failures[] = {
      {NetworkError::HostNotFound, "not_found"},   {NetworkError::ConnectionRefused, "refused"},
      {NetworkError::Certificate, "certificate"}, {NetworkError::TimedOut, "timeout"},
      {NetworkError::Other, "failed"},
  };
  for (const bool after_home : {false, true}) {
    for (const auto& [failure, word] : failures) {
      app().elsewhere.reset();
      app().portal_navigation.reset();
      clear_recorded();
      if (after_home) {
        show_in_portal(paper);
        bar({{"kind", "home"}});
      }
      connect_page_shows();
      send(NavigationFailed{View::Portal, "https://sso.invalid/login?next=/", false, false, false,
                            failure});
      ASSERT_TRUE(app().elsewhere) << word;
      EXPECT_EQ(app().elsewhere->host, "sso.invalid") << word;
      EXPECT_EQ(app().elsewhere->failure, failure) << word;
      EXPECT_EQ(opened_in(View::Portal).back(), elsewhere) << word;
      ASSERT_EQ(recorded.reports.size(), 1u) << word;
      EXPECT_NE(recorded.reports[0].find("https://sso.invalid/login"), std::string::npos);
      send(ViewCommitted{View::Portal, elsewhere});
      EXPECT_NE(served_elsewhere().find(std::string("\"failure\":\"") + word + "\""),
                std::string::npos) << served_elsewhere();
    }
  }
  // Tried again after 15 s through the connect page, as a trip sent elsewhere.
  clear_recorded();
  advance(std::chrono::seconds(15));
  tick();
  EXPECT_EQ(opened_in(View::Portal), std::vector<std::string>{connect});
}

TEST_F(RefusalsTest, AServerThatRedirectsThePutBackElsewhere) {
  show_in_portal(paper);
  send(ViewCommitted{View::Portal, "about:blank", false});
  ASSERT_EQ(opened_in(View::Portal), std::vector<std::string>{paper});
  // The host's own load of the paper is redirected to another host.
  refused("https://other.example/", /*redirect=*/true);
  ASSERT_TRUE(app().elsewhere);
  EXPECT_EQ(app().elsewhere->host, "other.example");
}

TEST_F(RefusalsTest, NeitherTheNetworkWaitNorAPagesRefusalDuringHomeIsATripSentElsewhere) {
  connect_page_shows();
  // The connect page's own wait for the internet: loads that fail, not refused.
  send(NavigationFailed{View::Portal, std::string(portal) + "/", false});
  EXPECT_FALSE(app().elsewhere);
  show_in_portal(paper);
  clear_recorded();
  bar({{"kind", "home"}});
  // The page being left tries to go elsewhere itself while the host navigates: refused, and
  // the host's navigation goes on.
  refused("https://other.example/");
  refused(paper);
  EXPECT_FALSE(app().elsewhere);
  EXPECT_TRUE(host_navigating(app(), View::Portal));
  EXPECT_EQ(opened_in(View::Portal), std::vector<std::string>{connect});
}

TEST(ShownHost, NamesTheHostOfAWebAddressAndNothingMore) {
  EXPECT_EQ(shown_host("https://sso.example/login?x#y"), "sso.example");
  EXPECT_EQ(shown_host("http://user:secret@sso.example:8080/"), "sso.example:8080");
  EXPECT_EQ(shown_host("about:blank"), "about:blank");
  EXPECT_EQ(shown_host("data:text/html,<b>x</b>?q"), "data:text/html,<b>x</b>");
  EXPECT_EQ(shown_host("https://" + std::string(300, 'a') + ".example/").size(), 100u);
}

}  // namespace
}  // namespace qv::testing
