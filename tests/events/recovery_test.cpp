// What the portal view shows, and views whose web process ended unasked.
#include "events/recovery.h"

#include "config/files.h"
#include "events/page_load.h"
#include "fixture.h"

namespace qv::testing {
namespace {

using std::chrono::seconds;

const std::string connect_page = "qvexam://localhost/connect";

using ShownDocumentTest = EventsTest;

TEST_F(ShownDocumentTest, ADocumentTheViewMayNotShowIsReplacedByTheLastOneItShowed) {
  configure();
  struct Case {
    const char* what;
    std::optional<std::string> last;  // the document shown before
    std::string shown;
    std::vector<std::string> opened;
  };
  const Case cases[] = {
      {"a portal page, then about:blank", portal_page("/student/tests/3"), "about:blank",
       {portal_page("/student/tests/3")}},
      {"the connect page, then about:blank", connect_page, "about:blank", {connect_page}},
      {"nothing before", std::nullopt, "about:blank", {connect_page}},
      {"a foreign page", portal_page("/"), "https://elsewhere.example/", {portal_page("/")}},
      {"a foreign loopback name", portal_page("/"), "http://qvexam.localhost/connect",
       {portal_page("/")}},
      {"the bar page", portal_page("/"), "qvexam://localhost/bar", {portal_page("/")}},
      {"a spent setup address", portal_page("/"), "qvexam://localhost/setup?once=1",
       {portal_page("/")}},
      {"a portal page", connect_page, portal_page("/x"), {}},
      {"the connect page", portal_page("/"), connect_page, {}},
  };
  for (const Case& c : cases) {
    app().portal_document = c.last;
    app().last_put_back.reset();  // each case on its own (refusals_test.cpp: repeated ones)
    clear_recorded();
    send(ViewCommitted{View::Portal, c.shown});
    EXPECT_EQ(opened_in(View::Portal), c.opened) << c.what;
    EXPECT_EQ(app().portal_document, c.opened.empty() ? std::optional(c.shown) : c.last)
        << c.what;
  }
}

TEST_F(ShownDocumentTest, AFormerDocumentTheViewMayNoLongerShowIsNotRestored) {
  configure();
  unlock();
  bar({{"kind", "change_school"}});
  show_setup_page();
  clear_recorded();
  send(ViewCommitted{View::Portal, "about:blank"});
  EXPECT_EQ(opened_in(View::Portal), std::vector<std::string>{connect_page});
  EXPECT_FALSE(app().setup_permission.has_value());
}

using RecoveryTest = EventsTest;

TEST_F(RecoveryTest, ACrashedPortalViewOpensTheConnectPageAgainWithItsStateIntact) {
  configure();
  app().state = State{portal_page("/student/tests/8"), {"8"}};
  save_state(user_dir, app().state);
  send(ViewCrashed{View::Portal});
  EXPECT_EQ(opened_in(View::Portal), std::vector<std::string>{connect_page});
  EXPECT_TRUE(opened_in(View::Bar).empty());
  EXPECT_EQ(saved_state(), (State{portal_page("/student/tests/8"), {"8"}}));
  EXPECT_FALSE(app().connect_pause.has_value());
}

TEST_F(RecoveryTest, AViewThatKeepsCrashingRestsBeforeItTriesAgain) {
  configure();
  // Two crashes a minute never rest; the third within a minute does.
  send(ViewCrashed{View::Portal});
  advance(seconds(59));
  send(ViewCrashed{View::Portal});
  advance(seconds(2));
  send(ViewCrashed{View::Portal});
  EXPECT_FALSE(app().connect_pause.has_value()) << "the first crash is over a minute old";
  advance(seconds(1));
  send(ViewCrashed{View::Portal});
  EXPECT_EQ(app().connect_pause, crash_rest);
  // The connect page still opens, in its waiting state for the rest.
  EXPECT_EQ(opened_in(View::Portal), std::vector<std::string>(4, connect_page));
}

TEST_F(RecoveryTest, ACrashedBarOpensAgainLocked) {
  configure();
  // Unlocked, with a warning and with a leave that waits (never both at once).
  const LeavePhase leaves[] = {Warned{LeaveKind::Exit}, AwaitingHeld{LeaveKind::Exit, now()}};
  for (const LeavePhase& leave : leaves) {
    app().unlocked_until = now() + std::chrono::seconds(120);
    app().leave = leave;
    clear_recorded();
    send(ViewCrashed{View::Bar});
    EXPECT_EQ(opened_in(View::Bar), std::vector<std::string>{"qvexam://localhost/bar"});
    EXPECT_TRUE(opened_in(View::Portal).empty());
    EXPECT_EQ(app().leave, LeavePhase{NoLeave{}});
    EXPECT_FALSE(app().unlocked_until.has_value());
    bar({{"kind", "exit"}});
    EXPECT_FALSE(control.exiting()) << "locked: the invigilator unlocks again";
  }
  unlock();
  bar({{"kind", "exit"}});
  EXPECT_TRUE(control.exiting());
}

TEST_F(RecoveryTest, ABarThatKeepsCrashingOpensAgainWithTheFirstEventAfterItsRest) {
  configure();
  for (int i = 0; i < 3; ++i) send(ViewCrashed{View::Bar});
  EXPECT_EQ(opened_in(View::Bar).size(), 2u) << "the third crash rests";
  clear_recorded();
  advance(crash_rest - std::chrono::nanoseconds(1));
  tick();
  EXPECT_TRUE(opened_in(View::Bar).empty());
  advance(std::chrono::nanoseconds(1));
  tick();
  EXPECT_EQ(opened_in(View::Bar), std::vector<std::string>{"qvexam://localhost/bar"});
  clear_recorded();
  tick();
  EXPECT_TRUE(opened_in(View::Bar).empty()) << "once";

  // Any event ends the rest, not only the tick: messages need not stop for the bar to return.
  for (int i = 0; i < 3; ++i) send(ViewCrashed{View::Bar});
  clear_recorded();
  advance(crash_rest);
  portal_message(portal_page("/"), {{"kind", "latest"}});
  EXPECT_EQ(opened_in(View::Bar), std::vector<std::string>{"qvexam://localhost/bar"});
}

}  // namespace
}  // namespace qv::testing
