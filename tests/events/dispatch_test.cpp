// The dispatch: the first wake-up, closing the window and the layout.
#include "events/handle_event.h"

#include "events/scripts.h"
#include "fixture.h"

namespace qv::testing {
namespace {

using std::chrono::seconds;

using DispatchTest = EventsTest;

TEST_F(DispatchTest, TheFirstWakeUpFocusesThePortalView) {
  send(LoopStarted{});
  // The whole list is compared, so an extra focus call for either view would fail as well.
  EXPECT_EQ(recorded.focused, std::vector<View>{View::Portal});
}

TEST_F(DispatchTest, ClosingTheWindowEndsOnlyAKioskThatIsNotSetUp) {
  // configure() is not called, so the state has no configuration, which is the one condition that
  // lets the window close here.
  send(CloseRequested{});
  EXPECT_TRUE(control.exiting());
  // The exit is final.
  advance(seconds(1));
  // The same LoopControl is carried from step to step, so this shows that a later step does not
  // take the exit back.
  send(DeadlinePassed{});
  EXPECT_TRUE(control.exiting());
}

TEST_F(DispatchTest, ClosingTheWindowOfAConfiguredKioskDoesNothing) {
  configure();
  send(CloseRequested{});
  EXPECT_FALSE(control.exiting());
  EXPECT_TRUE(recorded.scripts.empty());
  EXPECT_TRUE(recorded.opened.empty());
}

TEST_F(DispatchTest, ResizeAndScaleChangePlaceBothViews) {
  // Bounds are in scaled units: 1920 / 1.5 = 1280 wide and 1080 / 1.5 = 720 high. The bar takes
  // the top 48 and the portal the other 720 - 48 = 672.
  send(WindowResized{{1920, 1080, 1.5}});
  const std::vector<std::pair<View, Bounds>> expected = {
      {View::Bar, {0, 0, 1280, 48}}, {View::Portal, {0, 48, 1280, 672}}};
  EXPECT_EQ(recorded.bounds, expected);

  clear_recorded();
  // At scale 1 the sizes stay as they are, and the portal gets 1080 - 48 = 1032. The bar is 48
  // high at both scales.
  send(ScaleChanged{{1920, 1080, 1.0}});
  const std::vector<std::pair<View, Bounds>> unscaled = {
      {View::Bar, {0, 0, 1920, 48}}, {View::Portal, {0, 48, 1920, 1032}}};
  EXPECT_EQ(recorded.bounds, unscaled);
}

TEST_F(DispatchTest, MessagesOnTheWrongChannelOrWithoutAKnownKindAreIgnored) {
  configure();
  show_in_portal(portal_page("/"));
  const std::string page = portal_page("/student");
  // Near misses of a kind (case, trailing space, wrong type, no kind at all), then values that are
  // not objects. Braces around key and value pairs build an object, so the array has to be spelled
  // out.
  const nlohmann::json ignored[] = {
      {{"kind", "HOME"}},
      {{"kind", "home "}},
      {{"kind", 7}},
      {{"pin", right_pin}},
      nlohmann::json::array({"pin"}),
      "home",
      nullptr,
  };
  for (const nlohmann::json& message : ignored) {
    bar(message);
    portal_message(page, message);
  }
  // Bar kinds from the portal view, portal kinds from the bar view.
  for (const char* kind : {"home", "pin", "exit", "change_school", "exit_anyway", "cancel"}) {
    // The right PIN goes along with every kind, so a "pin" taken from the wrong channel would
    // unlock and show up below.
    portal_message(page, {{"kind", kind}, {"pin", right_pin}});
  }
  // bar() sends from the real bar address, so these are ignored for their kind and not for their
  // sender.
  bar({{"kind", "held"}, {"ids", {"1"}}, {"reason", "exit"}});
  bar({{"kind", "latest"}, {"data", {{"version", "9.0.0"}}}});
  bar({{"kind", "setup"}, {"school", "other"}, {"pin", "1357"}, {"confirm", "1357"}});

  // Nothing was cleared before, so showing the portal page must not have run a script either. No
  // held scan is due, because the clock has not moved since the start.
  EXPECT_TRUE(recorded.scripts.empty());
  EXPECT_TRUE(recorded.opened.empty());
  EXPECT_FALSE(control.exiting());
  EXPECT_FALSE(app().unlocked_until.has_value());
  EXPECT_TRUE(app().state.held.empty());
  EXPECT_EQ(app().config, test_config());
}

TEST_F(DispatchTest, BarMessagesCountOnlyFromTheBarPage) {
  configure();
  const char* senders[] = {
      "https://kings.example.org/bar", "qvexam://localhost.evil/bar", "", "about:blank",
      "http://qvexam.localhostx/bar",
      // Nothing serves these on Linux: a server on the loopback would answer them.
      "http://qvexam.localhost/bar", "https://qvexam.localhost/bar?x",
      // Local pages other than the bar page.
      "qvexam://localhost/connect", "qvexam://localhost/setup", "qvexam://localhost/bar?x",
  };
  for (const char* sender : senders) {
    send(BarMessage{sender, {{"kind", "home"}}});
    send(BarMessage{sender, {{"kind", "pin"}, {"pin", right_pin}}});
  }
  EXPECT_TRUE(recorded.scripts.empty());
  EXPECT_TRUE(recorded.opened.empty());
  EXPECT_FALSE(app().pending_target.has_value());

  // The same message from the exact address is answered, which shows that the silence above came
  // from the senders and not from the PIN.
  send(BarMessage{"qvexam://localhost/bar", {{"kind", "pin"}, {"pin", right_pin}}});
  EXPECT_EQ(scripts_in(View::Bar), std::vector<std::string>{"bar.unlocked()"});
}

}  // namespace
}  // namespace qv::testing
