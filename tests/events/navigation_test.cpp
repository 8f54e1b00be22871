// Where each view may go, and the host's own navigations from their start to their end.
#include "events/navigation.h"

#include "fixture.h"
#include "pages/page_server.h"

namespace qv {
namespace {

// Builds a state by hand, without the events fixture: a configured portal, no navigation of the
// host's and no setup permission. A test adds just the part its decision depends on.
AppState configured(std::string portal) {
  AppState state;
  state.config = Config{"demo", std::move(portal), std::string(32, 'a'), std::string(64, 'b')};
  return state;
}

constexpr const char* origin = "qvexam://localhost";

TEST(MayShow, TheBarViewTheBarPageAndNothingElse) {
  struct Case {
    const char* address;
    bool expected;
  };
  // The address has to equal the bar page's as a whole. A query, a trailing slash or a longer host
  // name such as localhost.evil is enough to refuse it.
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
  // An empty AppState suffices, since the bar page depends on no configuration.
  for (const Case& c : cases) EXPECT_EQ(may_show(AppState{}, origin, View::Bar, c.address), c.expected) << c.address;
  // The same address is refused in the table above. It passes here because the origin given is the
  // one it starts with, so one form of the local origin does not open the other.
  EXPECT_TRUE(may_show(AppState{}, "http://qvexam.localhost", View::Bar, "http://qvexam.localhost/bar"));
}

TEST(MayShow, ThePortalViewTheConnectPageAndThePortal) {
  struct Case {
    const char* address;
    bool expected;
  };
  // Unlike the bar page, the connect page may carry a query and a fragment. For the portal the
  // host name must really end where the configured address ends: nothing, a slash or a question
  // mark may follow, while school.example.evil and school.examplex merely begin with the same
  // characters. The scheme counts too, and the portal's address inside another site's query does
  // not.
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
    EXPECT_EQ(may_show(app, origin, View::Portal, c.address), c.expected) << c.address;
  }
}

TEST(MayShow, ThePortalViewTheSetupPageOnlyWhilePermitted) {
  // The permission names one complete address, including the once value.
  const std::string once = "qvexam://localhost/setup?once=00112233445566778899aabbccddeeff";
  AppState configured_state = configured("https://school.example");
  EXPECT_FALSE(may_show(configured_state, origin, View::Portal, once));
  // From here the setup page may be shown at exactly this address. Without the query, or with one
  // character more, it stays refused.
  configured_state.setup_permission = SetupPermission{once};
  EXPECT_TRUE(may_show(configured_state, origin, View::Portal, once));
  EXPECT_FALSE(may_show(configured_state, origin, View::Portal, "qvexam://localhost/setup"));
  EXPECT_FALSE(may_show(configured_state, origin, View::Portal, once + "0"));

  // Before any configuration: the setup page always, and nothing outside the local pages.
  const AppState unconfigured;
  // With no configuration the setup page needs no permission, because there is nothing yet to
  // protect by one. The portal's address is refused, as no portal is known.
  EXPECT_TRUE(may_show(unconfigured, origin, View::Portal, "qvexam://localhost/setup"));
  EXPECT_TRUE(may_show(unconfigured, origin, View::Portal, "qvexam://localhost/connect"));
  EXPECT_FALSE(may_show(unconfigured, origin, View::Portal, "https://school.example/"));
  EXPECT_FALSE(may_show(unconfigured, origin, View::Portal, "about:blank"));
}

TEST(MayNavigate, DecidesEveryNavigationOfBothViews) {
  struct Case {
    View view;
    const char* host;  // the host's own navigation under way in that view, or nullptr
    const char* address;
    bool redirect;
    // Unknown means the view could not tell which frame navigates. Another host's page passes for
    // Sub and Unknown but not for Main, so an unknown frame gets the wider rule for frames.
    Frame frame;
    bool expected;
  };
  const char* connect = "qvexam://localhost/connect";
  const char* bar = "qvexam://localhost/bar";
  // Three rules meet here. A frame may open about:blank, data: or blob: by itself, but a redirect
  // may not lead there. Local pages keep their own rule: setup is refused even in a frame. And
  // while the host navigates, a navigation that is not a redirect passes only if it is the host's
  // own, so a portal address that is normally allowed is refused while connect is being opened.
  const Case cases[] = {
      // The portal view, no navigation of the host's under way.
      {View::Portal, nullptr, "https://school.example/x", false, Frame::Main, true},
      {View::Portal, nullptr, "https://other.example/", false, Frame::Main, false},
      {View::Portal, nullptr, "https://other.example/", false, Frame::Sub, true},
      {View::Portal, nullptr, "https://other.example/", false, Frame::Unknown, true},
      {View::Portal, nullptr, "https://other.example/", true, Frame::Unknown, true},
      {View::Portal, nullptr, "https://other.example/", true, Frame::Main, false},
      {View::Portal, nullptr, "about:blank", false, Frame::Main, false},
      {View::Portal, nullptr, "about:blank", false, Frame::Unknown, true},
      {View::Portal, nullptr, "about:blank", true, Frame::Unknown, false},
      {View::Portal, nullptr, "data:text/html,x", true, Frame::Unknown, false},
      {View::Portal, nullptr, "data:text/html,x", true, Frame::Sub, false},
      {View::Portal, nullptr, "blob:https://school.example/1", true, Frame::Unknown, false},
      {View::Portal, nullptr, connect, false, Frame::Unknown, true},
      {View::Portal, nullptr, connect, true, Frame::Unknown, true},
      {View::Portal, nullptr, "qvexam://localhost/setup", false, Frame::Sub, false},
      {View::Portal, nullptr, bar, false, Frame::Unknown, false},
      // Frames: web pages and the documents a page makes itself; nothing of the engine's own.
      {View::Portal, nullptr, "http://other.example/", false, Frame::Sub, true},
      {View::Portal, nullptr, "about:blank", false, Frame::Sub, true},
      {View::Portal, nullptr, "about:blank#top", false, Frame::Sub, true},
      {View::Portal, nullptr, "about:srcdoc", false, Frame::Sub, true},
      {View::Portal, nullptr, "data:text/html,x", false, Frame::Sub, true},
      {View::Portal, nullptr, "blob:https://school.example/1", false, Frame::Unknown, true},
      {View::Portal, nullptr, "about:blankx", false, Frame::Sub, false},
      {View::Portal, nullptr, "about:config", false, Frame::Sub, false},
      {View::Portal, nullptr, "resource:///org/webkit/inspector/UserInterface/Main.html", false,
       Frame::Unknown, false},
      {View::Portal, nullptr, "inspector://localhost/Main.html", false, Frame::Sub, false},
      {View::Portal, nullptr, "file:///etc/passwd", false, Frame::Unknown, false},
      {View::Portal, nullptr, "webkit-pdfjs-viewer://pdfjs/web/viewer.html", false, Frame::Sub,
       false},
      {View::Portal, nullptr, "javascript:alert(1)", false, Frame::Sub, false},
      // The bar view: its page only, in every frame.
      {View::Bar, nullptr, bar, false, Frame::Unknown, true},
      {View::Bar, nullptr, "https://school.example/", false, Frame::Sub, false},
      {View::Bar, nullptr, "about:blank", false, Frame::Unknown, false},
      // While the host navigates: its navigation and its redirects to what the view may show.
      {View::Portal, connect, connect, false, Frame::Unknown, true},
      {View::Portal, connect, "https://school.example/", false, Frame::Unknown, false},
      {View::Portal, connect, "https://school.example/", false, Frame::Sub, false},
      {View::Portal, "https://school.example/", "https://school.example/login", true,
       Frame::Unknown, true},
      {View::Portal, "https://school.example/", "https://other.example/login", true,
       Frame::Unknown, false},
      {View::Portal, "https://school.example/", "about:blank", true, Frame::Main, false},
      {View::Portal, "https://school.example/", "https://school.example/", true, Frame::Main, true},
      {View::Bar, bar, bar, false, Frame::Unknown, true},
      {View::Bar, bar, "qvexam://localhost/bar?x", true, Frame::Unknown, false},
  };
  for (const Case& c : cases) {
    // A new state for each row, since the host's navigation set for one row would change the
    // decision in the next.
    AppState app = configured("https://school.example");
    // host_navigation gives access to the entry of one view, so the other view stays free.
    // Assigning to it stands for a navigation begun by the host, without any event.
    if (c.host) host_navigation(app, c.view) = HostNavigation{c.host};
    EXPECT_EQ(may_navigate(app, origin, c.view, {c.address, c.redirect, c.frame}), c.expected)
        << (c.view == View::Bar ? "bar " : "portal ") << (c.host ? c.host : "-") << " -> "
        << c.address << (c.redirect ? " (redirect)" : "");
    // Checked after the decision, which must leave the host's navigation under way: its end comes
    // with later events, not with the question whether it may go ahead.
    EXPECT_EQ(host_navigating(app, c.view), c.host != nullptr);
  }
}

TEST(MayShowResponse, NotARedirectTheEngineDidNotFollow) {
  const AppState app = configured("https://school.example");
  // The address is the portal's own in both loops, so the status alone makes the difference. 304
  // begins with a 3 but is no redirect and passes; 300 counts among the refused.
  for (const int status : {200, 204, 304, 404, 500}) {
    EXPECT_TRUE(may_show_response(app, origin, View::Portal, "https://school.example/", status))
        << status;
  }
  for (const int status : {300, 301, 302, 303, 307, 308}) {
    EXPECT_FALSE(may_show_response(app, origin, View::Portal, "https://school.example/", status))
        << status;
  }
  // A good status does not help an address the view may not show.
  EXPECT_FALSE(may_show_response(app, origin, View::Portal, "https://other.example/", 200));
  EXPECT_TRUE(may_show_response(app, origin, View::Bar, "qvexam://localhost/bar", 200));
}

}  // namespace

namespace testing {
namespace {

using NavigationTest = EventsTest;

// Home leads here first and not straight to the portal, so this is the address of the host's
// navigation in the tests below.
const std::string connect = "qvexam://localhost/connect";

// A page's own navigation in the portal view, as the Linux views ask.
bool page_may_go(const AppState& app, const std::string& address) {
  // With no redirect and an unknown frame, other hosts' pages would pass as well, so the tests use
  // this for portal addresses, where the answer depends on whether the host is navigating.
  return may_navigate(app, origin, View::Portal, {address, false, Frame::Unknown});
}

TEST_F(NavigationTest, TheHostsNavigationLastsUntilTheViewShowsANewDocument) {
  configure();
  show_in_portal(portal_page("/student/tests/4"));
  EXPECT_TRUE(page_may_go(app(), portal_page("/student")));
  // Home records the opening and nothing more: no engine runs here, so the navigation stays under
  // way until the test itself sends the commit.
  bar({{"kind", "home"}});
  ASSERT_EQ(opened_in(View::Portal), std::vector<std::string>{connect});
  EXPECT_TRUE(host_navigating(app(), View::Portal));
  // Each view has its own navigation, and Home concerns the portal view alone.
  EXPECT_FALSE(host_navigating(app(), View::Bar));
  // The same address passed before Home. It is refused now so that the page being left cannot
  // replace the host's navigation with one of its own.
  EXPECT_FALSE(page_may_go(app(), portal_page("/student"))) << "the page being left";

  // The commit ends the navigation, and the ordinary rules apply again.
  send(ViewCommitted{View::Portal, connect});
  EXPECT_FALSE(host_navigating(app(), View::Portal));
  EXPECT_TRUE(page_may_go(app(), portal_page("/"))) << "the connect page leads on";
}

TEST_F(NavigationTest, TheHostsNavigationEndsWhenItFailsOrIsRefusedOrTheProcessEnds) {
  struct Case {
    const char* what;
    LoopEvent event;
    bool ends;
  };
  // The last field of NavigationFailed tells a stopped load (true) from one that failed (false). A
  // failure ends the host's navigation even when it names another address, as a refused redirect
  // does. A stop that names another address belongs to the page's earlier load and changes
  // nothing.
  const Case cases[] = {
      {"its load failed", NavigationFailed{View::Portal, connect, false}, true},
      {"a redirect of it was refused", NavigationFailed{View::Portal, portal_page("/x"), false},
       true},
      {"the web process crashed", ViewCrashed{View::Portal}, false},  // opens it anew
      {"a page's load it replaced was stopped",
       NavigationFailed{View::Portal, portal_page("/slow"), true}, false},
      {"the bar view's document", ViewCommitted{View::Bar, "qvexam://localhost/bar"}, false},
  };
  configure();
  for (const Case& c : cases) {
    // Puts a portal document back in the view before each row, because some rows leave the host's
    // navigation under way. Home then starts the one navigation that the event is about.
    show_in_portal(portal_page("/"));
    bar({{"kind", "home"}});
    clear_recorded();
    send(c.event);
    EXPECT_EQ(!host_navigating(app(), View::Portal), c.ends) << c.what;
    // No row may start a new web process; even after the crash the page is opened again without
    // one.
    EXPECT_TRUE(recorded.restarted.empty()) << c.what;
  }
}

TEST_F(NavigationTest, AHostNavigationThePageStopsGoesOnInANewWebProcessOnce) {
  configure();
  show_in_portal(portal_page("/"));
  bar({{"kind", "home"}});
  // The stop names the host's own address, so the page has cut off the host's load. The host goes
  // to the same address in a new web process, where the old page has no say, and its navigation
  // stays under way.
  send(NavigationFailed{View::Portal, connect, true});
  EXPECT_EQ(recorded.restarted, (std::vector<std::pair<View, std::string>>{{View::Portal, connect}}));
  EXPECT_TRUE(host_navigating(app(), View::Portal));
  // Stopped again (the old process's load reported late): it ends, and nothing loops.
  send(NavigationFailed{View::Portal, connect, true});
  // Still one restart in all: the second stop ends the navigation instead of starting another
  // process.
  EXPECT_EQ(recorded.restarted.size(), 1u);
  EXPECT_FALSE(host_navigating(app(), View::Portal));
}

TEST_F(NavigationTest, HomeTwiceCancelsTheFirstLoadWithoutARestart) {
  configure();
  show_in_portal(portal_page("/"));
  bar({{"kind", "home"}});
  // Replaces the first load with a second one to the same address. The engine will report the
  // first as stopped, and the address cannot tell that report from a stop caused by the page, so
  // the host has to remember that one load was replaced.
  bar({{"kind", "home"}});
  send(NavigationFailed{View::Portal, connect, true});  // the first load, replaced by the second
  EXPECT_TRUE(recorded.restarted.empty());
  EXPECT_TRUE(host_navigating(app(), View::Portal));
  // The replaced load is accounted for by now, so this second stop is taken as the page's doing
  // and leads to the restart.
  send(NavigationFailed{View::Portal, connect, true});  // the page stops the second one
  EXPECT_EQ(recorded.restarted, (std::vector<std::pair<View, std::string>>{{View::Portal, connect}}));
}

TEST_F(NavigationTest, AHungWebProcessIsEndedOnlyWhileTheHostNavigatesItsView) {
  configure();
  show_in_portal(portal_page("/"));
  // Nothing of the host's is under way yet, so the report has no effect.
  send(ViewUnresponsive{View::Portal});
  EXPECT_TRUE(recorded.restarted.empty()) << "a page that spins is left to the invigilator";

  bar({{"kind", "home"}});
  send(ViewUnresponsive{View::Portal});
  // A repeated report while the new process is loading must not restart it again: one entry is
  // expected for two reports.
  send(ViewUnresponsive{View::Portal});
  EXPECT_EQ(recorded.restarted, (std::vector<std::pair<View, std::string>>{{View::Portal, connect}}));
  send(ViewCommitted{View::Portal, connect});
  EXPECT_FALSE(host_navigating(app(), View::Portal));
}

TEST_F(NavigationTest, ADocumentTheEngineMadeUpIsReplacedByTheOneShownBefore) {
  configure();
  show_in_portal(portal_page("/student/tests/4"));
  // A portal address that answered 302 to about:blank: the engine shows an empty document of
  // its own at the redirect's address.
  send(ViewCommitted{View::Portal, portal_page("/redirect"), /*answered=*/false});
  // The view returns to the last real document, here the test page, and not to the portal's start.
  EXPECT_EQ(opened_in(View::Portal), std::vector<std::string>{portal_page("/student/tests/4")});
  // The address of the made-up document is not recorded as shown; otherwise it would be the one to
  // come back.
  EXPECT_EQ(app().portal_document, portal_page("/student/tests/4"));
  // In the bar view, the bar page comes back.
  send(ViewCommitted{View::Bar, "qvexam://localhost/bar", /*answered=*/false});
  EXPECT_EQ(opened_in(View::Bar), std::vector<std::string>{"qvexam://localhost/bar"});
}

TEST_F(NavigationTest, HomesTargetIsOnlyForTheConnectPageTheHostOpens) {
  configure();
  // The held test and the document on display are both number 42, so without Home the connect page
  // leads back to that test.
  app().state.held = {"42"};
  show_in_portal(portal_page("/student/tests/42"));
  // Serves the connect page and cuts the target out of its text. The searched key with its opening
  // quote has 10 characters, so the value starts at at + 10 and runs to the next quote: with the
  // key at 50 and that quote at 80, 20 characters are taken from 60.
  const auto target_served = [&] {
    const std::string body = serve_local_page(app(), View::Portal, connect, embedded_templates()).body;
    const auto at = body.find("\"target\":\"");
    return body.substr(at + 10, body.find('"', at + 10) - at - 10);
  };
  // A portal page that opens the connect page itself neither gets nor spends Home's target.
  EXPECT_EQ(target_served(), portal_page("/student/tests/42"));
  // Home sets a pending target, the portal's start, which takes precedence over the held test
  // while the host's navigation lasts.
  bar({{"kind", "home"}});
  EXPECT_EQ(target_served(), portal_page("/"));
  EXPECT_EQ(target_served(), portal_page("/")) << "serving spends nothing";
  // Only this commit uses up the pending target. Had serving done so, a second load of the page
  // before the commit would have led back to the test instead of the start.
  send(ViewCommitted{View::Portal, connect});
  EXPECT_FALSE(app().pending_target.has_value()) << "spent when the host's page is shown";
  // With the pending target gone, the connect page leads to test 42 again.
  EXPECT_EQ(target_served(), portal_page("/student/tests/42"));
}

}  // namespace
}  // namespace testing
}  // namespace qv
