// The PIN, the unlock and the leave requests as the bar sends them.
#include "events/unlock.h"
#include "events/leave.h"

#include <regex>

#include "config/files.h"
#include "events/scripts.h"
#include "fixture.h"

namespace qv::testing {
namespace {

using std::chrono::nanoseconds;
using std::chrono::seconds;

// Whole scripts as the bar receives them. The tests compare them by equality, so a change of
// wording or punctuation in a message must be made here as well.
const std::string wrong = "bar.pinRefused('Wrong PIN.')";
const std::string locked_out =
    "bar.pinRefused('Too many wrong PINs. Wait a minute and try again.')";
const std::string unlocked = "bar.unlocked()";

// Each test here starts configured, so a PIN is required and 2468 is the one accepted. Tests of
// the state before any setup use the plain fixture further down.
class UnlockTest : public EventsTest {
 protected:
  void SetUp() override { configure(); }
};

TEST_F(UnlockTest, FiveWrongPinsLockEveryPinOutForSixtySeconds) {
  for (int i = 0; i < 5; ++i) {
    pin("1111");
    advance(seconds(1));
  }
  // The fifth wrong PIN still gets the ordinary refusal, and the count is back at 0 as the
  // lock-out begins. The lock-out message first appears on the attempt after it.
  EXPECT_EQ(scripts_in(View::Bar), std::vector<std::string>(5, wrong));
  EXPECT_EQ(app().wrong_pins, 0u);
  // The loop moves the clock on after each PIN, so the fifth was entered one second before now.
  const Instant fifth = now() - seconds(1);

  // Within the 60 seconds even the right PIN is refused, and the lock-out is not extended.
  clear_recorded();
  unlock();
  pin("1111");
  // The clock stands at fifth + 1 s, so this moves it 59 s less 1 ns, to the last instant of the
  // lock-out.
  advance(fifth + seconds(60) - nanoseconds(1) - now());
  unlock();
  EXPECT_EQ(scripts_in(View::Bar), std::vector<std::string>(3, locked_out));
  EXPECT_EQ(app().pin_locked_until, fifth + seconds(60));
  EXPECT_FALSE(app().unlocked_until.has_value());

  clear_recorded();
  // This reaches fifth + 60 s exactly. The end is exclusive: at that very instant the right PIN is
  // accepted.
  advance(nanoseconds(1));
  unlock();
  EXPECT_EQ(scripts_in(View::Bar), std::vector<std::string>{unlocked});
  // An ended lock-out is not cleared, it simply no longer applies.
  EXPECT_EQ(app().pin_locked_until, fifth + seconds(60));
}

// Seven wrong PINs in all, 3 before the right one and 4 after. Without the restart the second
// wrong PIN after the unlock would be the fifth and would lock.
TEST_F(UnlockTest, TheRightPinRestartsTheCount) {
  for (int i = 0; i < 3; ++i) pin("1111");
  unlock();
  for (int i = 0; i < 4; ++i) pin("1111");
  EXPECT_EQ(last_script(View::Bar), wrong);
  EXPECT_FALSE(app().pin_locked_until.has_value());
  EXPECT_EQ(app().wrong_pins, 4u);
}

// The count starts from 0 after a lock-out, so four more wrong PINs still leave room for the right
// one.
TEST_F(UnlockTest, AfterALockOutAnotherFiveWrongPinsAreNeeded) {
  for (int i = 0; i < 5; ++i) pin("1111");
  advance(seconds(61));
  for (int i = 0; i < 4; ++i) pin("1111");
  clear_recorded();
  unlock();
  EXPECT_EQ(scripts_in(View::Bar), std::vector<std::string>{unlocked});
}

TEST_F(UnlockTest, TheRightPinWithSpacesAroundItUnlocks) {
  pin("  2468 ");
  EXPECT_EQ(scripts_in(View::Bar), std::vector<std::string>{unlocked});
}

TEST_F(UnlockTest, TheUnlockLastsOneHundredAndTwentySeconds) {
  unlock();
  EXPECT_EQ(app().unlocked_until, now() + seconds(120));
  // Like the lock-out, the unlock excludes its end: it holds at 120 s less 1 ns and is over at 120
  // s.
  advance(seconds(120) - nanoseconds(1));
  EXPECT_TRUE(is_unlocked(app(), now()));
  advance(nanoseconds(1));
  EXPECT_FALSE(is_unlocked(app(), now()));

  // Exit app pressed 121 seconds after the PIN was accepted.
  advance(seconds(1));
  clear_recorded();
  bar({{"kind", "exit"}});
  EXPECT_EQ(scripts_in(View::Bar), std::vector<std::string>{"bar.reset()"});
  EXPECT_FALSE(control.exiting());
  EXPECT_TRUE(recorded.opened.empty());

  // A PIN while unlocked starts the 120 seconds again.
  unlock();
  advance(seconds(100));
  unlock();
  // Now 200 s after the first PIN but 100 s after the second, so the bar is unlocked only if the
  // second PIN moved the end.
  advance(seconds(100));
  EXPECT_TRUE(is_unlocked(app(), now()));
}

TEST_F(UnlockTest, LeaveRequestsWhileLockedOnlyResetTheBar) {
  bar({{"kind", "exit"}});
  bar({{"kind", "change_school"}});
  bar({{"kind", "exit_anyway"}});
  EXPECT_EQ(scripts_in(View::Bar), std::vector<std::string>(3, "bar.reset()"));
  EXPECT_TRUE(recorded.opened.empty());
  EXPECT_FALSE(control.exiting());
  EXPECT_FALSE(awaited_leave(app().leave).has_value());
}

TEST_F(UnlockTest, UnlockedExitWithNothingHeldClosesTheProgram) {
  unlock();
  bar({{"kind", "exit"}});
  EXPECT_TRUE(control.exiting());
}

TEST_F(UnlockTest, ChangeSchoolLocksTheBarAndOpensTheSetupPageOnce) {
  const std::string config_file = (std::filesystem::path(machine_dir) / "config.json").string();
  // Taken before the request, so that a rewrite of the file with identical contents would show up
  // too.
  const auto before = std::filesystem::last_write_time(config_file);
  unlock();
  clear_recorded();
  bar({{"kind", "change_school"}});

  EXPECT_EQ(scripts_in(View::Bar), std::vector<std::string>{"bar.reset()"});
  const auto opened = opened_in(View::Portal);
  ASSERT_EQ(opened.size(), 1u);
  // The question mark is escaped because it is literal here, and regex_match must cover the whole
  // address, so nothing may follow the 32 hex digits.
  const std::regex one_time("qvexam://localhost/setup\\?once=[0-9a-f]{32}");
  EXPECT_TRUE(std::regex_match(opened[0], one_time)) << opened[0];
  EXPECT_FALSE(app().unlocked_until.has_value());
  EXPECT_FALSE(control.exiting());
  // The computer still belongs to the old school until a setup is applied.
  EXPECT_EQ(app().config, test_config());
  EXPECT_EQ(load_config(machine_dir), test_config());
  EXPECT_EQ(std::filesystem::last_write_time(config_file), before);
  // Only this host-made opening may have the setup page served while configured.
  EXPECT_EQ(app().setup_permission,
            (SetupPermission{opened[0], SetupPermission::Phase::Granted}));

  // Two requests but one reset: home runs no script in the bar, so the reset is the answer to
  // exit.
  clear_recorded();
  bar({{"kind", "home"}});
  bar({{"kind", "exit"}});
  EXPECT_EQ(scripts_in(View::Bar), std::vector<std::string>{"bar.reset()"}) << "locked again";
}

TEST_F(UnlockTest, NothingButTheHostsOwnChangeOfSchoolPermitsTheSetupPage) {
  unlock();
  bar({{"kind", "exit_anyway"}});
  bar({{"kind", "home"}});
  bar({{"kind", "cancel"}});
  loaded(portal_page("/"));
  EXPECT_FALSE(app().setup_permission.has_value());
}

// Home needs no PIN. The view opens the connect page while the portal's address waits in
// pending_target, and the held paper causes neither a scan nor a warning.
TEST_F(UnlockTest, HomeLeadsToThePortalsStartPageThroughTheConnectPage) {
  app().state.held = {"42"};
  show_in_portal(portal_page("/student/tests/42"));
  bar({{"kind", "home"}});
  EXPECT_EQ(app().pending_target, "https://kings.example.org/");
  EXPECT_EQ(opened_in(View::Portal), std::vector<std::string>{"qvexam://localhost/connect"});
  EXPECT_TRUE(recorded.scripts.empty());
}

TEST_F(UnlockTest, CancelLocksTheBarAndDropsAWarningAndAWaitingLeave) {
  // A warning and a waiting leave are never there at once: each in turn.
  const LeavePhase leaves[] = {Warned{LeaveKind::Exit}, AwaitingHeld{LeaveKind::ChangeSchool, now()}};
  for (const LeavePhase& leave : leaves) {
    // Cancel locks the bar, so each round unlocks again. The records are cleared afterwards
    // because the unlock itself sends a script.
    unlock();
    app().leave = leave;
    clear_recorded();
    bar({{"kind", "cancel"}});
    EXPECT_FALSE(app().unlocked_until.has_value());
    EXPECT_FALSE(warned_leave(app().leave).has_value());
    EXPECT_FALSE(awaited_leave(app().leave).has_value());
    EXPECT_TRUE(recorded.scripts.empty());
    EXPECT_TRUE(recorded.opened.empty());
  }
}

TEST_F(UnlockTest, ContinueAnywayWithoutAWarningResetsTheBar) {
  unlock();
  clear_recorded();
  bar({{"kind", "exit_anyway"}});
  EXPECT_EQ(scripts_in(View::Bar), std::vector<std::string>{"bar.reset()"});
  EXPECT_FALSE(control.exiting());
}

// The lock is checked before the warning is used up, so a refused request leaves the warning in
// place.
TEST_F(UnlockTest, ContinueAnywayWhileLockedKeepsTheWarningRecorded) {
  app().leave = Warned{LeaveKind::Exit};
  bar({{"kind", "exit_anyway"}});
  EXPECT_EQ(scripts_in(View::Bar), std::vector<std::string>{"bar.reset()"});
  EXPECT_EQ(warned_leave(app().leave), LeaveKind::Exit);
  EXPECT_FALSE(control.exiting());
}

using UnconfiguredTest = EventsTest;

// With no configuration the bar counts as unlocked before any PIN is entered, and an empty PIN
// gets the same answer as a right one.
TEST_F(UnconfiguredTest, AnEmptyPinUnlocksAndExitClosesTheProgram) {
  EXPECT_TRUE(is_unlocked(app(), now()));
  pin("");
  EXPECT_EQ(scripts_in(View::Bar), std::vector<std::string>{unlocked});
  bar({{"kind", "exit"}});
  EXPECT_TRUE(control.exiting());
}

TEST_F(UnconfiguredTest, HomeDoesNothing) {
  bar({{"kind", "home"}});
  EXPECT_TRUE(recorded.opened.empty());
  EXPECT_FALSE(app().pending_target.has_value());
}

// The address carries no one-time value here, unlike the one opened when a school is configured.
TEST_F(UnconfiguredTest, ChangeSchoolOpensTheSetupPageWithoutAPermissionToKeep) {
  bar({{"kind", "change_school"}});
  EXPECT_EQ(opened_in(View::Portal), std::vector<std::string>{"qvexam://localhost/setup"});
  // Before any configuration the setup page is served anyway; a permission left over here
  // would outlive the first setup.
  EXPECT_FALSE(app().setup_permission.has_value());
}

}  // namespace
}  // namespace qv::testing
