// The access arrangements: who grants them, what keeps and what clears them, and what the
// portal view is given.
#include "events/access.h"

#include "config/files.h"
#include "events/access_style.h"
#include "fixture.h"
#include "kiosk/start_state.h"

namespace qv::testing {
namespace {

using std::chrono::seconds;

// Builds the message the bar page posts to set one arrangement. The value is any JSON, so the
// tests can also send a wrong type or a value out of range.
nlohmann::json grant(const std::string& which, nlohmann::json value) {
  return {{"kind", "access"}, {"set", which}, {"value", std::move(value)}};
}

// Every arrangement on, as the invigilator sets them one by one.
const nlohmann::json all_grants[] = {
    grant("read_aloud", true),   grant("zoom", 200),           grant("overlay", "cream"),
    grant("high_contrast", true), grant("screen_reader", true), grant("spell_check", true),
};

// The state that all_grants must lead to; the two have to be changed together. A zoom grant sets
// both the limit and the current zoom, hence 200 twice. The reading rate is not a grant and keeps
// its default.
Access all_granted() {
  Access access;
  access.read_aloud = true;
  access.zoom_granted = 200;
  access.zoom = 200;
  access.overlay = Overlay::cream;
  access.high_contrast = true;
  access.screen_reader = true;
  access.spell_check = true;
  return access;
}

class AccessTest : public EventsTest {
 protected:
  // Each test starts on a configured kiosk with a test page in the portal view. What that produced
  // is cleared, so the recordings hold the test's own effects.
  void SetUp() override {
    configure();
    show_in_portal(portal_page("/student/tests/7"));
    clear_recorded();
  }
  // Leaves the bar unlocked. A test that has to show something works without the PIN must lock it
  // again first, as the reading tests do with Cancel.
  void grant_all() {
    unlock();
    for (const auto& message : all_grants) bar(message);
    clear_recorded();
  }
  // Returns the scripts recorded in own_scripts for one view, in the order they were run. These
  // are kept apart from those scripts_in returns, which run in the page's own world.
  std::vector<std::string> own_scripts_in(View view) const {
    std::vector<std::string> texts;
    for (const auto& [where, text] : recorded.own_scripts) {
      if (where == view) texts.push_back(text);
    }
    return texts;
  }
};

TEST_F(AccessTest, EachArrangementIsGrantedAtTheUnlockedBarAndAppliedToThePortalView) {
  // The two defaulted lists stay empty in rows that expect nothing of the screen reader or the
  // spell checker.
  struct Case {
    nlohmann::json message;
    std::vector<int> zooms;
    bool style;
    std::vector<bool> screen_readers = {};
    std::vector<std::string> spell_checks = {};
  };
  const Case cases[] = {
      {grant("read_aloud", true), {}, false},    {grant("zoom", 150), {150}, false},
      {grant("zoom", 300), {300}, false},        {grant("overlay", "lilac"), {}, true},
      {grant("high_contrast", true), {}, true},  {grant("screen_reader", true), {}, false, {true}},
      {grant("spell_check", true), {}, false, {}, {"on en-GB"}},
  };
  for (const Case& c : cases) {
    // Set directly rather than through the bar, so the reset itself sends nothing to the views and
    // each row starts with no arrangement.
    app().state.access = Access{};
    unlock();
    clear_recorded();
    bar(c.message);
    const std::string which = c.message["set"];
    EXPECT_TRUE(any_arrangement(app().state.access)) << which;
    EXPECT_EQ(saved_state().access, app().state.access) << which;
    // Comparing every channel also shows what a grant must not touch: read_aloud leaves the zoom,
    // styles, screen reader and spell checker alone, since nothing happens until something is
    // read.
    EXPECT_EQ(recorded.zooms, c.zooms) << which;
    EXPECT_EQ(recorded.styles.size(), c.style ? 1u : 0u) << which;
    EXPECT_EQ(recorded.screen_readers, c.screen_readers) << which;
    EXPECT_EQ(recorded.spell_checks, c.spell_checks) << which;
    // Exactly one script goes to the bar, carrying the whole new state rather than the one change.
    EXPECT_EQ(scripts_in(View::Bar),
              std::vector<std::string>{"bar.access(" +
                                       access_for_bar(app().state.access).dump() + ")"})
        << which;
  }
}

TEST_F(AccessTest, TheStyleSheetCarriesTheOverlaysColourAndTheContrast) {
  unlock();
  bar(grant("overlay", "blue"));
  ASSERT_EQ(recorded.styles.size(), 1u);
  EXPECT_NE(recorded.styles[0].find("#cfe8ff"), std::string::npos);
  // Without this rule the overlay would catch the clicks meant for the page beneath it.
  EXPECT_NE(recorded.styles[0].find("pointer-events: none"), std::string::npos);
  bar(grant("high_contrast", true));
  ASSERT_EQ(recorded.styles.size(), 2u);
  // Later rules lie over earlier ones here, so the position of each colour in the text gives the
  // order of the two parts.
  EXPECT_LT(recorded.styles[1].find("#000"), recorded.styles[1].find("#cfe8ff"))
      << "the overlay after the contrast rules";
  bar(grant("overlay", "none"));
  bar(grant("high_contrast", false));
  // Each change sends a complete sheet that replaces the last, so four changes make four entries,
  // and the one at index 3 is what remains.
  ASSERT_EQ(recorded.styles.size(), 4u);
  EXPECT_EQ(recorded.styles[3], "") << "both off: no style sheet at all";
}

TEST_F(AccessTest, NobodyButTheUnlockedBarPageGrantsAnything) {
  const std::string setup = "qvexam://localhost/setup";
  struct Case {
    const char* name;
    LoopEvent event;
    bool unlocked;
  };
  // Both the view a message came from and the address of its document count: the bar's address
  // sent from the portal view fails, and so does another address in the bar view. Values must
  // match exactly in type and step, so 120, between the steps 110 and 125, is refused rather than
  // rounded.
  const Case cases[] = {
      {"the bar page while locked", BarMessage{bar_address(), grant("zoom", 300)}, false},
      {"the bar page after the unlock ran out", BarMessage{bar_address(), grant("zoom", 300)},
       false},
      {"another document in the bar view", BarMessage{"qvexam://localhost/bar2", grant("zoom", 300)},
       true},
      {"a portal page", PortalMessage{portal_page("/"), grant("zoom", 300)}, true},
      {"a portal page naming the bar", PortalMessage{bar_address(), grant("zoom", 300)}, true},
      {"the setup page", PortalMessage{setup, grant("overlay", "pink")}, true},
      {"the connect page", PortalMessage{"qvexam://localhost/connect", grant("read_aloud", true)},
       true},
      {"a zoom key without a grant", ZoomKey{1}, true},
      {"a zoom between the steps", BarMessage{bar_address(), grant("zoom", 120)}, true},
      {"a zoom past the steps", BarMessage{bar_address(), grant("zoom", 400)}, true},
      {"a zoom as text", BarMessage{bar_address(), grant("zoom", "200")}, true},
      {"an unknown colour", BarMessage{bar_address(), grant("overlay", "black")}, true},
      {"a switch as text", BarMessage{bar_address(), grant("read_aloud", "true")}, true},
      {"an unknown arrangement", BarMessage{bar_address(), grant("magnifier", true)}, true},
      {"the spell checker from a portal page",
       PortalMessage{portal_page("/"), grant("spell_check", true)}, true},
      {"the spell checker from a frame naming the bar",
       PortalMessage{bar_address(), grant("spell_check", true)}, true},
      {"the spell checker while locked", BarMessage{bar_address(), grant("spell_check", true)},
       false},
      {"the spell checker as text", BarMessage{bar_address(), grant("spell_check", "on")}, true},
      {"no value", BarMessage{bar_address(), {{"kind", "access"}, {"set", "read_aloud"}}}, true},
  };
  for (const Case& c : cases) {
    // Ends the unlock left by the row before, which would otherwise let a row meant to be locked
    // pass as unlocked.
    app().unlocked_until.reset();
    if (c.unlocked) unlock();
    // The row is picked by the words "ran out" in its name, so renaming it would quietly turn it
    // into a second plain locked case. The 121 seconds take the clock past the end of the unlock.
    if (std::string(c.name).find("ran out") != std::string::npos) {
      unlock();
      advance(seconds(121));
    }
    clear_recorded();
    send(c.event);
    EXPECT_EQ(app().state.access, Access{}) << c.name;
    EXPECT_EQ(saved_state().access, Access{}) << c.name;
    EXPECT_TRUE(recorded.zooms.empty()) << c.name;
    EXPECT_TRUE(recorded.styles.empty()) << c.name;
    EXPECT_TRUE(recorded.spell_checks.empty()) << c.name;
    const auto bar_scripts = scripts_in(View::Bar);
    // A refused message may at most reset the bar page; a bar.access script would mean that a
    // grant had gone through.
    EXPECT_TRUE(bar_scripts.empty() || bar_scripts == std::vector<std::string>{"bar.reset()"})
        << c.name;
  }
}

TEST_F(AccessTest, TheArrangementsHoldThroughTheSitting) {
  grant_all();
  struct Case {
    const char* name;
    std::function<void()> event;
  };
  // The rows run one after another on the same app with nothing reset between them, so their order
  // matters. The exit has to come after Cancel and after the unlock has run out, because an
  // unlocked exit would clear the arrangements.
  const Case cases[] = {
      {"a page load", [&] { loaded(portal_page("/student/tests/8")); }},
      {"another document", [&] { show_in_portal(portal_page("/student")); }},
      {"Home", [&] { bar({{"kind", "home"}}); }},
      {"the connect page (waiting)", [&] { show_in_portal("qvexam://localhost/connect"); }},
      {"a crash of the portal view", [&] { send(ViewCrashed{View::Portal}); }},
      {"a crash of the bar view", [&] { send(ViewCrashed{View::Bar}); }},
      {"a hang of the portal view", [&] { send(ViewUnresponsive{View::Portal}); }},
      {"Cancel", [&] { bar({{"kind", "cancel"}}); }},
      {"the unlock running out", [&] { advance(seconds(200)); tick(); }},
      {"a locked exit", [&] { bar({{"kind", "exit"}}); }},
      {"a portal page posting a clear", [&] {
         portal_message(portal_page("/"), grant("zoom", 100));
       }},
  };
  for (const Case& c : cases) {
    c.event();
    EXPECT_EQ(app().state.access, all_granted()) << c.name;
  }
  // None of them told the portal view to undo the zoom or the style sheet.
  EXPECT_TRUE(recorded.zooms.empty());
  EXPECT_TRUE(recorded.styles.empty());
}

TEST_F(AccessTest, ARestartDuringTheSittingAppliesThemAgainFromStateJson) {
  grant_all();
  // Builds a new state from the same two folders, as a new process would. Nothing reaches the
  // portal view until LoopStarted is sent, which applies what was loaded.
  AppState restarted = start_state(machine_dir, user_dir);
  EXPECT_EQ(restarted.state.access, all_granted());
  driver.app = std::move(restarted);
  send(LoopStarted{});
  EXPECT_EQ(recorded.zooms, std::vector<int>{200});
  EXPECT_EQ(recorded.screen_readers, std::vector<bool>{true});
  EXPECT_EQ(recorded.spell_checks, std::vector<std::string>{"on en-GB"});
  ASSERT_EQ(recorded.styles.size(), 1u);
  // The style comes in two parts, and the recorded sheet is the one for frames followed by the one
  // for the top document.
  EXPECT_EQ(recorded.styles[0], portal_style(all_granted()).frames + portal_style(all_granted()).top);
}

TEST_F(AccessTest, WithNothingGrantedTheStartGivesThePortalViewNothing) {
  driver.app = start_state(machine_dir, user_dir);
  send(LoopStarted{});
  EXPECT_TRUE(recorded.zooms.empty());
  EXPECT_TRUE(recorded.styles.empty());
  EXPECT_TRUE(recorded.screen_readers.empty());
  EXPECT_TRUE(recorded.spell_checks.empty()) << "the shells start with the checker off";
  EXPECT_TRUE(recorded.own_scripts.empty());
}

TEST_F(AccessTest, ExitAppAndChangeSchoolClearThem) {
  for (const char* leave : {"exit", "change_school"}) {
    grant_all();
    unlock();
    clear_recorded();
    // Leaving takes two steps: the bar asks, then the portal page reports what it holds. The test
    // plays the page's answer, with the reason "exit" for both ways of leaving.
    bar({{"kind", leave}});
    portal_message(portal_page("/"), {{"kind", "held"}, {"ids", nlohmann::json::array()},
                                      {"reason", "exit"}});
    EXPECT_EQ(app().state.access, Access{}) << leave;
    EXPECT_EQ(saved_state().access, Access{}) << leave;
    // Clearing the state is not enough, as the view would keep its settings. Each one is undone
    // explicitly: zoom 100, an empty sheet, and the screen reader and spell checker off.
    EXPECT_EQ(recorded.zooms, std::vector<int>{100}) << leave;
    EXPECT_EQ(recorded.styles, std::vector<std::string>{""}) << leave;
    EXPECT_EQ(recorded.screen_readers, std::vector<bool>{false}) << leave;
    EXPECT_EQ(recorded.spell_checks, std::vector<std::string>{"off"}) << leave;
    EXPECT_EQ(own_scripts_in(View::Portal),
              std::vector<std::string>{"window.speechSynthesis.cancel()"})
        << leave << ": reading stops";
    // Puts a portal page back in view for the second round, since grant_all does not load one.
    show_in_portal(portal_page("/student/tests/7"));
  }
}

TEST_F(AccessTest, TheInvigilatorTurnsEachOneOff) {
  grant_all();
  unlock();
  for (const auto& message : all_grants) {
    nlohmann::json off = message;
    // The kind of value decides what "off" looks like: false for a switch, 100 for the zoom and
    // "none" for the overlay.
    off["value"] = message["value"].is_boolean()   ? nlohmann::json(false)
                   : message["value"].is_number() ? nlohmann::json(100)
                                                  : nlohmann::json("none");
    bar(off);
  }
  EXPECT_EQ(app().state.access, Access{});
  EXPECT_EQ(saved_state().access, Access{});
  EXPECT_EQ(recorded.zooms.back(), 100);
  // The last sheet counts, because the overlay is taken away first and the sheet sent then still
  // holds the contrast rules.
  EXPECT_EQ(recorded.styles.back(), "");
  EXPECT_EQ(recorded.screen_readers, std::vector<bool>{false});
  EXPECT_EQ(recorded.spell_checks, std::vector<std::string>{"off"});
}

// The checker speaks the school's language, set at the computer's setup; en-GB without one.
TEST_F(AccessTest, TheSpellCheckerUsesTheSchoolsLanguage) {
  struct Case {
    std::string language;
    std::string expected;
  };
  for (const Case& c : {Case{"", "on en-GB"}, Case{"cy-GB", "on cy-GB"}, Case{"fr", "on fr"}}) {
    // Changes the running configuration in place; the language is read when the checker is
    // switched on, so no restart is needed between rows.
    app().config->language = c.language;
    app().state.access = Access{};
    unlock();
    clear_recorded();
    bar(grant("spell_check", true));
    bar(grant("spell_check", true));  // already on: nothing more
    bar(grant("spell_check", false));
    EXPECT_EQ(recorded.spell_checks, (std::vector<std::string>{c.expected, "off"})) << c.language;
  }
}

TEST_F(AccessTest, ZoomKeysStayWithinTheGrantedRange) {
  EXPECT_FALSE(takes_zoom_keys(app())) << "with no zoom granted the keys are the page's";
  unlock();
  bar(grant("zoom", 150));
  EXPECT_TRUE(takes_zoom_keys(app()));
  clear_recorded();
  // From 150 %: the keys in turn, and the zoom each leaves.
  const std::pair<int, int> keys[] = {{1, 150}, {-1, 125}, {-1, 110}, {-1, 100}, {-1, 100},
                                      {1, 110}, {0, 150},  {1, 150}};
  // A press that leaves the zoom as it was must not reach the view. From 150 the first press up is
  // stopped by the grant and the second at 100 by the floor, so the eight presses give five
  // changes: 125, 110, 100, 110 and 150. Direction 0 goes back to the granted zoom, not to 100.
  std::vector<int> expected;
  for (const auto& [direction, zoom] : keys) {
    const int before = app().state.access.zoom;
    send(ZoomKey{direction});
    EXPECT_EQ(app().state.access.zoom, zoom) << direction;
    if (zoom != before) expected.push_back(zoom);
  }
  EXPECT_EQ(recorded.zooms, expected);
  EXPECT_EQ(saved_state().access.zoom, 150);
  EXPECT_EQ(app().state.access.zoom_granted, 150) << "the keys never change the grant";
  // A zoom of 100 is how the grant is withdrawn, and the keys then belong to the page again.
  bar(grant("zoom", 100));
  EXPECT_FALSE(takes_zoom_keys(app())) << "taken back";
}

TEST_F(AccessTest, ReadAloudNeedsNoPinButItsGrant) {
  bar({{"kind", "read"}});
  EXPECT_TRUE(recorded.own_scripts.empty()) << "not granted";
  grant_all();
  // Locks the bar again, so that the two presses below are made without an unlock.
  bar({{"kind", "cancel"}});
  bar({{"kind", "read"}});
  bar({{"kind", "stop"}});
  const auto scripts = own_scripts_in(View::Portal);
  ASSERT_EQ(scripts.size(), 2u);
  EXPECT_NE(scripts[0].find("speechSynthesis.speak"), std::string::npos);
  EXPECT_NE(scripts[0].find("const rate = 1.00;"), std::string::npos);
  EXPECT_EQ(scripts[1], "window.speechSynthesis.cancel()");
  // A script in the page's own world could be seen or altered by the page, so the speech code must
  // appear among the own scripts alone.
  for (const std::string& script : scripts_in(View::Portal)) {
    EXPECT_EQ(script.find("speechSynthesis"), std::string::npos)
        << "nothing of it runs in the page's own world";
  }

  // A portal page asking to be read, or the kiosk's own pages, are never read.
  clear_recorded();
  // Reading is still granted at this point, so the refusals rest on who asks and on which page is
  // shown.
  portal_message(portal_page("/"), {{"kind", "read"}});
  show_in_portal("qvexam://localhost/connect");
  bar({{"kind", "read"}});
  EXPECT_TRUE(recorded.own_scripts.empty());
}

TEST_F(AccessTest, ReadAloudSpeaksAtTheKiosksVolume) {
  grant_all();
  bar({{"kind", "cancel"}});
  // Each case: the volume presses before Read aloud, and the volume it speaks at.
  const std::pair<std::vector<const char*>, const char*> cases[] = {
      {{}, "const volume = 1.00;"},
      {{"down", "down", "down"}, "const volume = 0.70;"},
      {{"mute"}, "const volume = 0.00;"},
      {{"mute"}, "const volume = 0.70;"},
      {{"up", "up", "up", "up"}, "const volume = 1.00;"},
  };
  // The volume carries over from row to row. Three steps down take it from 1.00 to 0.70, the first
  // mute gives 0.00 and the second brings 0.70 back. Four steps up would then make 1.10, but it
  // stops at 1.00.
  for (const auto& [steps, expected] : cases) {
    for (const char* step : steps) bar({{"kind", "volume"}, {"step", step}});
    // Cleared after the volume presses, so the single script expected below is the one from Read
    // aloud.
    clear_recorded();
    bar({{"kind", "read"}});
    ASSERT_EQ(recorded.own_scripts.size(), 1u);
    EXPECT_NE(recorded.own_scripts[0].second.find(expected), std::string::npos) << expected;
  }
}

TEST_F(AccessTest, SlowerAndFasterStepThroughTheRates) {
  grant_all();
  const std::pair<const char*, int> presses[] = {
      {"faster", 125}, {"faster", 150}, {"faster", 200}, {"faster", 200},
      {"slower", 150}, {"slower", 125}, {"slower", 100}, {"slower", 75},
      {"slower", 50},  {"slower", 50},
  };
  // The rate starts at 100 and moves through 50, 75, 100, 125, 150 and 200. A press at either end
  // leaves it there, as the repeated 200 and 50 show.
  for (const auto& [kind, rate] : presses) {
    bar({{"kind", kind}});
    EXPECT_EQ(app().state.access.reading_rate, rate) << kind;
  }
  EXPECT_EQ(saved_state().access.reading_rate, 50);
  bar({{"kind", "read"}});
  // The count covers the ten presses as well, so changing the rate must not start any speech
  // itself. The stored 50 is a percentage and is written into the script as 0.50.
  ASSERT_EQ(recorded.own_scripts.size(), 1u);
  EXPECT_NE(recorded.own_scripts[0].second.find("const rate = 0.50;"), std::string::npos);
}

}  // namespace
}  // namespace qv::testing
