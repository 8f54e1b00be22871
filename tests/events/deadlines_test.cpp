// Deadlines: every timed decision happens on time, whatever the pages post meanwhile.
#include "events/deadlines.h"

#include <functional>
#include <string>
#include <vector>

#include "events/leave.h"
#include "events/scripts.h"
#include "fixture.h"

namespace qv::testing {
namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;
using std::chrono::seconds;

using DeadlinesTest = EventsTest;

const std::string page = portal_page("/student/tests/7");

TEST_F(DeadlinesTest, TheWakeUpIsTheStatesEarliestDeadline) {
  struct Case {
    const char* what;
    std::function<void(AppState&, Instant now)> set;
    std::optional<nanoseconds> after;  // from now; nothing: no wake-up at all
  };
  const Case cases[] = {
      {"nothing to do", [](AppState&, Instant) {}, std::nullopt},
      {"the held scan, more than 20 s after the last",
       [](AppState& app, Instant now) {
         app.portal_document = portal_page("/");
         app.last_held_scan = now - seconds(5);
       },
       seconds(15) + nanoseconds(1)},
      {"no held scan off the portal",
       [](AppState& app, Instant) { app.portal_document = "qvexam://localhost/connect"; },
       std::nullopt},
      {"the end of the unlock",
       [](AppState& app, Instant now) { app.unlocked_until = now + seconds(90); }, seconds(90)},
      {"no wake-up for the end of a lock-out",
       [](AppState& app, Instant now) { app.pin_locked_until = now + seconds(7); }, std::nullopt},
      {"a leave's answer, more than 4 s after it was asked",
       [](AppState& app, Instant now) { app.leave = AwaitingHeld{LeaveKind::Exit, now - seconds(1)}; },
       seconds(3) + nanoseconds(1)},
      {"the bar's rest", [](AppState& app, Instant now) { app.bar_reopen_at = now + seconds(30); },
       seconds(30)},
      {"the bar's first page at start",
       [](AppState& app, Instant now) { app.bar_start_at = now + milliseconds(500); },
       milliseconds(500)},
      {"the earliest of several",
       [](AppState& app, Instant now) {
         app.unlocked_until = now + seconds(90);
         app.bar_reopen_at = now + seconds(12);
         app.leave = AwaitingHeld{LeaveKind::ChangeSchool, now};
       },
       seconds(4) + nanoseconds(1)},
  };
  configure();
  const AppState start = app();
  for (const Case& c : cases) {
    app() = start;
    c.set(app(), now());
    EXPECT_EQ(next_deadline(app()), c.after ? std::optional(now() + *c.after) : std::nullopt)
        << c.what;
    // Every step hands the loop the same deadline, whatever the event.
    send(PortalMessage{page, {{"kind", "nothing"}}});
    EXPECT_EQ(control.deadline(), c.after ? std::optional(now() + *c.after) : std::nullopt)
        << c.what;
  }
}

// At start the bar's first page waits for the portal's first document, and never longer than
// its deadline, whatever else happens meanwhile; it opens once.
TEST_F(DeadlinesTest, TheBarsFirstPageWaitsForThePortalsFirstDocumentAtMostUntilItsDeadline) {
  const std::vector<std::string> bar_page = {"qvexam://localhost/bar"};
  struct Case {
    const char* what;
    std::vector<LoopEvent> meanwhile;
    bool opened_before_deadline;
  };
  const std::vector<LoopEvent> posts(50, PortalMessage{page, {{"kind", "nothing"}}});
  const Case cases[] = {
      {"the portal shows the connect page",
       {ViewCommitted{View::Portal, "qvexam://localhost/connect"}}, true},
      {"the portal shows a document the engine made up",
       {ViewCommitted{View::Portal, "about:blank", false}}, true},
      {"the portal's first load fails",
       {NavigationFailed{View::Portal, "qvexam://localhost/connect"}}, false},
      {"the portal's web process crashes", {ViewCrashed{View::Portal}}, false},
      {"the portal posts and nothing else", posts, false},
  };
  for (const Case& c : cases) {
    configure();
    clear_recorded();
    app().bar_start_at = now() + milliseconds(500);
    for (const LoopEvent& event : c.meanwhile) send(event);
    EXPECT_EQ(opened_in(View::Bar).size(), c.opened_before_deadline ? 1u : 0u) << c.what;
    advance(milliseconds(499));
    tick();
    EXPECT_EQ(opened_in(View::Bar).size(), c.opened_before_deadline ? 1u : 0u) << c.what;
    advance(milliseconds(1));
    tick();
    EXPECT_EQ(opened_in(View::Bar), bar_page) << c.what << ": opened, and only once";
    EXPECT_FALSE(app().bar_start_at.has_value()) << c.what;
    show_in_portal(page);
    EXPECT_EQ(opened_in(View::Bar), bar_page) << c.what << ": a later document opens nothing";
  }
}

// A page that posts while a leave waits for an answer that never comes: every second, or a
// flood. The leave is decided by the first step past its deadline, and the deadline the loop
// sleeps to never moves.
TEST_F(DeadlinesTest, AnOverdueLeaveIsDecidedOnTimeWhateverThePagePosts) {
  for (const nanoseconds every : {nanoseconds(seconds(1)), nanoseconds(milliseconds(1))}) {
    configure();
    app().leave = NoLeave{};
    show_in_portal(page);
    unlock();
    bar({{"kind", "exit"}});
    const Instant asked = now();
    const Instant due = asked + seconds(4) + nanoseconds(1);
    EXPECT_EQ(control.deadline(), due);
    while (now() + every < due) {
      advance(every);
      portal_message(page, {{"kind", "nothing"}});
      ASSERT_TRUE(awaited_leave(app().leave).has_value()) << now() - asked;
      ASSERT_EQ(control.deadline(), due) << "a message moved the deadline";
    }
    ASSERT_FALSE(control.exiting());
    advance(every);
    portal_message(page, {{"kind", "nothing"}});
    EXPECT_TRUE(control.exiting()) << "nothing held: the leave is carried out";
    driver.control = LoopControl{};
  }
}

TEST_F(DeadlinesTest, TheUnlockEndsOnTimeWhateverThePagePosts) {
  configure();
  show_in_portal(page);
  unlock();
  const Instant until = now() + seconds(120);
  for (int second = 1; second < 120; ++second) {
    advance(seconds(1));
    portal_message(page, {{"kind", "latest"}});
    ASSERT_EQ(app().unlocked_until, until);
  }
  advance(seconds(1));
  portal_message(page, {{"kind", "latest"}});
  EXPECT_FALSE(app().unlocked_until.has_value());
  clear_recorded();
  bar({{"kind", "exit"}});
  EXPECT_EQ(scripts_in(View::Bar), std::vector<std::string>{"bar.reset()"});
  EXPECT_FALSE(control.exiting());
}

TEST_F(DeadlinesTest, TheHeldScanRepeatsOnTimeWhateverThePagePosts) {
  configure();
  show_in_portal(page);
  const std::string scan = held_scan_script(ScanReason::Tick);
  int scans = 0;
  for (int second = 1; second <= 61; ++second) {
    advance(seconds(1));
    clear_recorded();
    portal_message(page, {{"kind", "nothing"}});
    if (!scripts_in(View::Portal).empty()) {
      EXPECT_EQ(scripts_in(View::Portal), std::vector<std::string>{scan});
      EXPECT_EQ(second % 21, 0) << "the first step more than 20 s after the last scan";
      ++scans;
    }
  }
  EXPECT_EQ(scans, 2);
}

// Back on the portal long after the last scan: the step that shows the page scans at once, and
// the loop is never asked to wake for an instant already past (the driver checks every step).
TEST_F(DeadlinesTest, BackOnThePortalAfterTheScansPeriodTheScanIsDoneInTheSameStep) {
  configure();
  show_in_portal("qvexam://localhost/connect");
  advance(seconds(61));
  tick();
  clear_recorded();
  show_in_portal(page);
  EXPECT_EQ(scripts_in(View::Portal), std::vector<std::string>{held_scan_script(ScanReason::Tick)});
  EXPECT_EQ(control.deadline(), now() + seconds(20) + nanoseconds(1));
}

}  // namespace
}  // namespace qv::testing
