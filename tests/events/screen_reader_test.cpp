// The screen reader runs while it is granted and the bar is not in use: the invigilator's keys
// at the bar never pass through it.
#include "events/screen_reader.h"

#include "fixture.h"
#include "kiosk/start_state.h"

namespace qv::testing {
namespace {

const nlohmann::json grant_reader = {{"kind", "access"}, {"set", "screen_reader"}, {"value", true}};
const nlohmann::json take_back = {{"kind", "access"}, {"set", "screen_reader"}, {"value", false}};

class ScreenReaderTest : public EventsTest {
 protected:
  void SetUp() override {
    configure();
    show_in_portal(portal_page("/student/tests/7"));
    clear_recorded();
  }
};

TEST_F(ScreenReaderTest, ItEndsAsTheBarTakesTheFocusAndStartsAgainWhenTheBarIsDone) {
  unlock();
  bar(grant_reader);
  EXPECT_EQ(recorded.screen_readers, std::vector<bool>{true});
  clear_recorded();

  send(ViewFocus{View::Bar, true});
  EXPECT_EQ(recorded.screen_readers, std::vector<bool>{false});
  // Nothing more while the bar keeps the focus, whatever else happens.
  send(ViewFocus{View::Bar, true});
  bar({{"kind", "cancel"}});
  send(ViewFocus{View::Portal, true});
  EXPECT_EQ(recorded.screen_readers, std::vector<bool>{false});

  send(ViewFocus{View::Bar, false});
  EXPECT_EQ(recorded.screen_readers, (std::vector<bool>{false, true}));
}

TEST_F(ScreenReaderTest, GrantedAtTheBarItStartsOnlyWhenTheBarIsDone) {
  unlock();
  send(ViewFocus{View::Bar, true});
  bar(grant_reader);
  EXPECT_TRUE(recorded.screen_readers.empty());
  send(ViewFocus{View::Bar, false});
  EXPECT_EQ(recorded.screen_readers, std::vector<bool>{true});

  // Taken back at the bar: it ends at once, and does not start when the bar is done.
  send(ViewFocus{View::Bar, true});
  bar(take_back);
  send(ViewFocus{View::Bar, false});
  EXPECT_EQ(recorded.screen_readers, (std::vector<bool>{true, false}));
}

TEST_F(ScreenReaderTest, AtStartItRunsUnlessTheBarIsInUse) {
  unlock();
  bar(grant_reader);
  for (const bool bar_focused : {false, true}) {
    clear_recorded();
    driver.app = start_state(machine_dir, user_dir);
    driver.app.bar_focused = bar_focused;
    send(LoopStarted{});
    EXPECT_EQ(recorded.screen_readers,
              bar_focused ? std::vector<bool>{} : std::vector<bool>{true});
  }
}

TEST_F(ScreenReaderTest, ExitAppEndsIt) {
  unlock();
  bar(grant_reader);
  clear_recorded();
  bar({{"kind", "exit"}});
  // The portal says nothing is held: the kiosk ends, and the screen reader with it.
  portal_message(portal_page("/student/tests/7"),
                 {{"kind", "held"}, {"ids", nlohmann::json::array()}, {"reason", "exit"}});
  EXPECT_EQ(recorded.screen_readers, std::vector<bool>{false});
}

}  // namespace
}  // namespace qv::testing
