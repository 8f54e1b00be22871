// The unsent-answers guard: held answers, leave requests that wait for them, the warning.
#include "events/guard.h"
#include "events/leave.h"

#include "events/scripts.h"
#include "fixture.h"

namespace qv::testing {
namespace {

using std::chrono::nanoseconds;
using std::chrono::seconds;

// The whole script call is compared, quotes included, so a change of wording in the warning has to
// be made here too. The plural changes the noun and the verb: "paper has", "papers have".
const std::string one_held =
    "bar.unsent(\"1 paper on this computer has answers not yet sent. Keep the app open until "
    "the internet is back.\")";
const std::string two_held =
    "bar.unsent(\"2 papers on this computer have answers not yet sent. Keep the app open until "
    "the internet is back.\")";

// Takes ids as any JSON value, so that tests can also send malformed lists. The reason matters:
// only an "exit" answer decides a waiting leave.
nlohmann::json held(const nlohmann::json& ids, const char* reason) {
  return {{"kind", "held"}, {"ids", ids}, {"reason", reason}};
}

class GuardTest : public EventsTest {
 protected:
  // With a portal page showing, a leave has to wait for that page's answer. Tests that want it
  // decided at once first move the portal elsewhere.
  void SetUp() override {
    configure();
    show_in_portal(page);
  }
  const std::string page = portal_page("/student/tests/7");
};

TEST(PaperIds, AtMostTwentyAsciiDigits) {
  struct Case {
    const char* id;
    bool kept;
  };
  // The limit lies between the 20-digit id, which is kept, and the 21-digit one. The empty id
  // passes, as it has no character that is not a digit. The Arabic digit is two bytes in UTF-8,
  // neither of them from '0' to '9'.
  const Case cases[] = {
      {"123", true},   {"", true},          {"0042", true},
      {"12a", false},  {" 12", false},      {"12345678901234567890", true},
      {"123456789012345678901", false},     {"\xd9\xa3", false},  // ARABIC-INDIC DIGIT THREE
      {"-1", false},   {"1.5", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_paper_id(c.id), c.kept) << c.id;
}

TEST_F(GuardTest, OnlyStringsThatAreShortDigitRunsAreKept) {
  // Of the seven entries two stay, in their order. The number 123 is dropped although the string
  // "123" is kept: entries are not converted.
  portal_message(page, held({"123", "12a", 123, "123456789012345678901", nullptr,
                             nlohmann::json::array({"1"}), ""},
                            "load"));
  EXPECT_EQ(app().state.held, (std::vector<std::string>{"123", ""}));
  EXPECT_EQ(saved_state().held, (std::vector<std::string>{"123", ""}));
}

// A message with unusable or absent ids still replaces the list and does not leave the old one
// standing. The list is set again in between because the first message has emptied it.
TEST_F(GuardTest, IdsThatAreNotAnArrayReadAsAnEmptyList) {
  app().state.held = {"1"};
  portal_message(page, {{"kind", "held"}, {"ids", "123"}});
  EXPECT_TRUE(app().state.held.empty());
  app().state.held = {"1"};
  portal_message(page, {{"kind", "held"}});
  EXPECT_TRUE(app().state.held.empty());
}

TEST_F(GuardTest, TheSameListTwiceIsWrittenOnce) {
  portal_message(page, held({"5", "6"}, "load"));
  ASSERT_TRUE(state_file_exists());
  // Removing the file makes a second write visible: it would come back if the unchanged list were
  // saved again. The order is part of the comparison, so 6, 5 after 5, 6 is written.
  std::filesystem::remove(state_path());
  portal_message(page, held({"5", "6"}, "tick"));
  EXPECT_FALSE(state_file_exists());
  portal_message(page, held({"6", "5"}, "tick"));
  EXPECT_EQ(saved_state().held, (std::vector<std::string>{"6", "5"}));
}

TEST_F(GuardTest, HeldAnswersCountOnlyFromPagesOnThePortal) {
  // The first sender begins with the portal's whole address, so comparing only the start of the
  // text would let it in.
  for (const char* sender : {"https://kings.example.org.evil/student", "https://other.example/",
                             "qvexam://localhost/connect", ""}) {
    portal_message(sender, held({"9"}, "load"));
  }
  EXPECT_TRUE(app().state.held.empty());
  EXPECT_FALSE(state_file_exists());
}

// Follows one leave from the request through the wait and the warning to the exit. The clock
// stands still throughout, so the deadline plays no part and each change comes from the message
// just sent.
TEST_F(GuardTest, ALeaveIsDecidedByTheExitAnswer) {
  unlock();
  clear_recorded();
  bar({{"kind", "exit"}});
  EXPECT_EQ(scripts_in(View::Portal), std::vector<std::string>{held_scan_script(ScanReason::Exit)});
  ASSERT_TRUE(awaited_leave(app().leave).has_value());
  EXPECT_EQ(awaited_leave(app().leave)->first, LeaveKind::Exit);
  EXPECT_FALSE(control.exiting());

  // Answers for other reasons only refresh the list, also while the leave waits.
  portal_message(page, held({"31"}, "tick"));
  EXPECT_TRUE(awaited_leave(app().leave).has_value());
  EXPECT_TRUE(scripts_in(View::Bar).empty());

  portal_message(page, held({"31", "32"}, "exit"));
  EXPECT_FALSE(awaited_leave(app().leave).has_value());
  EXPECT_EQ(scripts_in(View::Bar), std::vector<std::string>{two_held});
  EXPECT_EQ(warned_leave(app().leave), LeaveKind::Exit);
  EXPECT_FALSE(control.exiting());

  // Continue anyway closes the program; the held list stays for the next start.
  bar({{"kind", "exit_anyway"}});
  EXPECT_TRUE(control.exiting());
  // Both ids are on disk because the exit answer was saved when it came in, before the leave was
  // decided.
  EXPECT_EQ(saved_state().held, (std::vector<std::string>{"31", "32"}));
}

TEST_F(GuardTest, AnEmptyExitAnswerLeavesAtOnce) {
  // The stored id would bring up the warning if it were used. The answer's empty list replaces it
  // first, so the leave goes ahead.
  app().state.held = {"1"};
  unlock();
  bar({{"kind", "change_school"}});
  clear_recorded();
  portal_message(page, held(nlohmann::json::array(), "exit"));
  EXPECT_EQ(scripts_in(View::Bar), std::vector<std::string>{"bar.reset()"});
  ASSERT_EQ(opened_in(View::Portal).size(), 1u);
  // Only the start is compared, as what follows is the one-time part of the address.
  EXPECT_TRUE(opened_in(View::Portal)[0].starts_with("qvexam://localhost/setup?once="));
}

TEST_F(GuardTest, AnOverdueLeaveIsDecidedOnTheTickWithTheStoredList) {
  portal_message(page, held({"77"}, "load"));
  unlock();
  bar({{"kind", "exit"}});
  const Instant asked = now();
  clear_recorded();

  // The wait must be longer than 4 s, not equal to it: a tick at 4 s changes nothing, and one
  // nanosecond later the leave is decided. The stored list then holds "77", hence the warning for
  // one paper.
  advance(seconds(4));
  tick();
  EXPECT_TRUE(awaited_leave(app().leave).has_value()) << "exactly 4 seconds is not yet overdue";
  EXPECT_TRUE(scripts_in(View::Bar).empty());

  advance(nanoseconds(1));
  tick();
  EXPECT_FALSE(awaited_leave(app().leave).has_value());
  EXPECT_EQ(scripts_in(View::Bar), std::vector<std::string>{one_held});
  EXPECT_EQ(now() - asked, seconds(4) + nanoseconds(1));

  // A late answer decides nothing more.
  clear_recorded();
  // An empty exit answer would have closed the program while the leave was waiting. Now the
  // warning is showing, and it stays undecided.
  portal_message(page, held(nlohmann::json::array(), "exit"));
  EXPECT_TRUE(scripts_in(View::Bar).empty());
  EXPECT_FALSE(control.exiting());
}

// The unlock lasts 120 s. The exit is asked for at 118 s and decided at 123 s, so the PIN counts
// when the leave is requested and is not needed again when it is carried out.
TEST_F(GuardTest, AnOverdueLeaveWithNothingStoredLeavesEvenAfterTheUnlockRanOut) {
  unlock();
  advance(seconds(118));
  bar({{"kind", "exit"}});
  advance(seconds(5));
  tick();
  EXPECT_TRUE(control.exiting());
}

TEST_F(GuardTest, CancelWhileALeaveWaitsDropsIt) {
  unlock();
  bar({{"kind", "exit"}});
  bar({{"kind", "cancel"}});
  // Both ways of deciding a leave are tried after the cancel: an empty exit answer, then a tick
  // well past the 4 s.
  portal_message(page, held(nlohmann::json::array(), "exit"));
  advance(seconds(10));
  tick();
  EXPECT_FALSE(control.exiting());
  EXPECT_TRUE(scripts_in(View::Bar).size() == 1) << "only the unlock was answered";
}

TEST_F(GuardTest, ASecondRequestReplacesTheWaitingOne) {
  unlock();
  bar({{"kind", "exit"}});
  advance(seconds(2));
  bar({{"kind", "change_school"}});
  ASSERT_TRUE(awaited_leave(app().leave).has_value());
  EXPECT_EQ(*awaited_leave(app().leave), std::pair(LeaveKind::ChangeSchool, now()));
  // Now 5 s after the first request but only 3 s after the second. Had the old time been kept, the
  // leave would be overdue and decided by this tick.
  advance(seconds(3));
  tick();
  EXPECT_TRUE(awaited_leave(app().leave).has_value());
}

TEST_F(GuardTest, ALeaveAwayFromThePortalIsDecidedAtOnceFromTheStoredList) {
  app().state.held = {"5"};
  // A local page cannot report held answers, so no scan is run and the stored list decides within
  // the same step.
  show_in_portal("qvexam://localhost/connect");
  unlock();
  clear_recorded();
  bar({{"kind", "exit"}});
  EXPECT_TRUE(scripts_in(View::Portal).empty());
  EXPECT_FALSE(awaited_leave(app().leave).has_value());
  EXPECT_EQ(scripts_in(View::Bar), std::vector<std::string>{one_held});

  // Change school while the warning shows starts the whole check again.
  clear_recorded();
  // No document at all counts as away from the portal too. The clock has not moved, so the unlock
  // from above still holds and no new PIN is needed.
  show_in_portal(std::nullopt);
  app().state.held = {"5", "6", "7"};
  bar({{"kind", "change_school"}});
  EXPECT_EQ(warned_leave(app().leave), LeaveKind::ChangeSchool);
  EXPECT_EQ(scripts_in(View::Bar),
            std::vector<std::string>{
                "bar.unsent(\"3 papers on this computer have answers not yet sent. Keep the app "
                "open until the internet is back.\")"});
}

TEST(UnsentText, SingularForOnePaperOnly) {
  EXPECT_EQ(unsent_text(1),
            "1 paper on this computer has answers not yet sent. Keep the app open until the "
            "internet is back.");
  EXPECT_EQ(unsent_text(3),
            "3 papers on this computer have answers not yet sent. Keep the app open until the "
            "internet is back.");
  // Six digits, a space and "papers" make 13 characters, so the count is written without
  // separators.
  EXPECT_EQ(unsent_text(100000).substr(0, 13), "100000 papers");
}

TEST_F(GuardTest, AHugeHeldListIsKeptWholeAndReplacedNotGrown) {
  nlohmann::json ids = nlohmann::json::array();
  for (int i = 0; i < 100000; ++i) ids.push_back(std::to_string(i));
  // 1 << 20 is 1048576 digits against the 20 allowed. The 100000 ids before it, "0" to "99999",
  // are all kept, so one bad entry does not cost the rest of the list.
  ids.push_back(std::string(1 << 20, '1'));  // far too long: skipped
  portal_message(page, held(ids, "load"));
  EXPECT_EQ(app().state.held.size(), 100000u);
  EXPECT_EQ(saved_state().held.size(), 100000u);
  // The next message leaves a list of one: each report stands for the whole set and is not added
  // to the last.
  portal_message(page, held({"1"}, "load"));
  EXPECT_EQ(saved_state().held, std::vector<std::string>{"1"});
}

}  // namespace
}  // namespace qv::testing
