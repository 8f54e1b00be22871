// The portal's requests for the microphone and the camera, the bar's prompt and its answers,
// withdrawal, the end of the sitting, and the kiosk's volume.
#include "events/media.h"

#include <string>
#include <vector>

#include "config/files.h"
#include "fixture.h"

namespace qv::testing {
namespace {

using std::chrono::seconds;

// Lies under the portal's own address, so a request sent after SetUp comes from a portal document
// unless the test changes that first.
const std::string exam_page = std::string(portal) + "/student/tests/7";

// Leaving out the frame gives nullopt, which stands for a request by the page itself; a string is
// the address of the frame inside the page that asks.
MediaRequested request(std::uint64_t id, bool microphone, bool camera,
                       std::optional<std::string> frame = std::nullopt) {
  return MediaRequested{View::Portal, {id, microphone, camera}, std::move(frame)};
}

// Tests drive the code through events (send, bar, portal_message) and read the effects from
// recorded and app(). GoogleTest builds a new fixture object for each TEST_F, while inside one
// test the answers and the prompt carry over from step to step.
class MediaTest : public EventsTest {
 protected:
  // The order counts: the portal has to be configured before one of its documents is shown, and
  // the clearing comes last so that nothing recorded on the way here enters the exact counts and
  // emptiness checks of the tests.
  void SetUp() override {
    configure();
    show_in_portal(exam_page);
    clear_recorded();
  }
  // Plays the bar page answering its open prompt. The invigilator's change from the menu is a
  // different message, built by consent() below, and needs no prompt.
  void answer(const char* device, bool allow) {
    bar({{"kind", "media_answer"}, {"device", device}, {"allow", allow}});
  }
  // The last bar.media object the bar was given.
  nlohmann::json bar_media() const {
    // Searched from the newest script back, because every change sends a further bar.media call
    // and the older ones hold outdated values. The rfind at position 0 is a starts-with test that
    // skips the bar's other scripts.
    for (auto it = recorded.scripts.rbegin(); it != recorded.scripts.rend(); ++it) {
      if (it->first == View::Bar && it->second.rfind("bar.media(", 0) == 0) {
        const std::string& script = it->second;
        // The prefix "bar.media(" has 10 characters and the closing parenthesis is one more, hence
        // 11. For bar.media({"ask":null}) the size is 23, so 12 characters are parsed from
        // position 10. A script ending in anything but that single parenthesis makes the parse
        // throw.
        return nlohmann::json::parse(script.substr(10, script.size() - 11));
      }
    }
    // Without a bar.media script the result is JSON null, and a key looked up in it is null too. A
    // check that "ask" is null therefore holds both for a closed prompt and for no script since
    // the last clearing.
    return nullptr;
  }
};

// Who asks, for what, with which answers this sitting: refused or allowed at once, or asked.
TEST_F(MediaTest, TheDecisionGoesByTheDocumentTheFrameTheDeviceAndTheAnswers) {
  struct Case {
    const char* what;
    std::optional<std::string> shown;  // the portal view's document
    MediaRequested requested;
    // Three states for each device: empty means not answered in this sitting, true allowed, false
    // refused.
    std::optional<bool> microphone;
    std::optional<bool> camera;
    MediaDecision expected;
  };
  const std::string other = "https://evil.example/page";
  // The connect page appears in the same view as the portal but is not part of it, so an allowed
  // microphone must not help it.
  const std::string local = std::string(origin) + "/connect";
  // Who asks is settled before the answers: the frame of another host is refused with the
  // microphone allowed and also while unasked, where the portal page would get a prompt. For two
  // devices a refusal outweighs a missing answer, and a missing answer outweighs a permission:
  // true and false give Refuse, true and empty give Ask, true and true give Allow.
  const std::vector<Case> cases{
      {"portal page, unasked", exam_page, request(1, true, false), {}, {}, MediaDecision::Ask},
      {"portal page, camera unasked", exam_page, request(1, false, true), {}, {},
       MediaDecision::Ask},
      {"allowed this sitting", exam_page, request(1, true, false), true, {},
       MediaDecision::Allow},
      {"refused this sitting", exam_page, request(1, true, false), false, {},
       MediaDecision::Refuse},
      {"both, one refused", exam_page, request(1, true, true), true, false,
       MediaDecision::Refuse},
      {"both, one unasked", exam_page, request(1, true, true), true, {}, MediaDecision::Ask},
      {"both allowed", exam_page, request(1, true, true), true, true, MediaDecision::Allow},
      {"no device", exam_page, request(1, false, false), true, true, MediaDecision::Refuse},
      {"same-origin frame", exam_page, request(1, true, false, std::string(portal) + "/rec"),
       true, {}, MediaDecision::Allow},
      {"frame of another host", exam_page, request(1, true, false, other), true, {},
       MediaDecision::Refuse},
      {"frame of another host, unasked", exam_page, request(1, true, false, other), {}, {},
       MediaDecision::Refuse},
      {"a local page", local, request(1, true, false), true, {}, MediaDecision::Refuse},
      {"nothing shown", std::nullopt, request(1, true, false), true, {},
       MediaDecision::Refuse},
      {"the bar view", exam_page, MediaRequested{View::Bar, {1, true, false}, std::nullopt},
       true, {}, MediaDecision::Refuse},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The state is written directly, without events, so that decide_media is tested alone. All
    // three inputs are set in every round, which keeps one case from leaking into the next.
    app().portal_document = c.shown;
    app().state.microphone = c.microphone;
    app().state.camera = c.camera;
    EXPECT_EQ(decide_media(app(), c.requested), c.expected);
  }
}

TEST_F(MediaTest, AnotherSiteInThePortalViewIsRefusedWithoutAPrompt) {
  // Allowed beforehand, so the refusal can come from the foreign document alone and not from a
  // missing answer.
  app().state.microphone = true;
  app().portal_document = "https://evil.example/";
  send(request(4, true, false));
  EXPECT_EQ(recorded.media_answers, (std::vector<std::pair<std::uint64_t, bool>>{{4, false}}));
  EXPECT_TRUE(scripts_in(View::Bar).empty());
}

TEST_F(MediaTest, WhileTheHostLeavesThePageNothingIsGranted) {
  app().state.microphone = true;
  // Home starts the host's own navigation and no commit follows, so the exam page is still being
  // left when the request arrives. The microphone's permission does not count in that interval.
  bar({{"kind", "home"}});
  clear_recorded();
  send(request(4, true, false));
  EXPECT_EQ(recorded.media_answers, (std::vector<std::pair<std::uint64_t, bool>>{{4, false}}));
}

TEST_F(MediaTest, TheBarAsksOnceAndTheAnswerHoldsForTheSittingAndARestart) {
  send(request(1, true, false));
  // Asks for the same device while the prompt is open, so it joins the waiting requests; the
  // script count below shows that the bar is not told a second time.
  send(request(2, true, false));
  EXPECT_TRUE(recorded.media_answers.empty());
  EXPECT_EQ(bar_media()["ask"], "microphone");
  EXPECT_EQ(bar_media()["askText"], "The exam portal asks to use the microphone.");
  // One prompt for both.
  EXPECT_EQ(scripts_in(View::Bar).size(), 1u);

  // One answer settles everything that waited for this device, in the order of arrival.
  answer("microphone", true);
  EXPECT_EQ(recorded.media_answers,
            (std::vector<std::pair<std::uint64_t, bool>>{{1, true}, {2, true}}));
  EXPECT_EQ(bar_media()["ask"], nullptr);
  EXPECT_EQ(saved_state().microphone, true);
  // Reads the state back from the user directory, as a restart would, instead of relying on what
  // the running program holds.
  EXPECT_EQ(load_state(user_dir).microphone, true);

  clear_recorded();
  // Decided from the stored answer at once: the page gets its permission and the bar receives no
  // script.
  send(request(3, true, false));
  EXPECT_EQ(recorded.media_answers, (std::vector<std::pair<std::uint64_t, bool>>{{3, true}}));
  EXPECT_TRUE(scripts_in(View::Bar).empty());
}

TEST_F(MediaTest, DontAllowRefusesWhatWaitsAndEveryLaterRequest) {
  send(request(1, true, false));
  answer("microphone", false);
  // Wants the camera as well, which nobody has answered. The microphone's refusal is enough to
  // settle the whole request, so no camera prompt follows.
  send(request(2, true, true));
  EXPECT_EQ(recorded.media_answers,
            (std::vector<std::pair<std::uint64_t, bool>>{{1, false}, {2, false}}));
  EXPECT_EQ(saved_state().microphone, false);
}

TEST_F(MediaTest, OneDeviceAtATimeThenTheNext) {
  send(request(1, true, true));
  EXPECT_EQ(bar_media()["ask"], "microphone");
  answer("camera", true);  // not what the prompt asks: ignored
  EXPECT_FALSE(app().state.camera.has_value());
  answer("microphone", true);
  // A request for two devices is answered as a whole. With the microphone allowed and the camera
  // still open it keeps waiting, and the prompt moves on to the camera.
  EXPECT_TRUE(recorded.media_answers.empty());
  EXPECT_EQ(bar_media()["ask"], "camera");
  EXPECT_EQ(bar_media()["askText"], "The exam portal asks to use the camera.");
  answer("camera", true);
  EXPECT_EQ(recorded.media_answers, (std::vector<std::pair<std::uint64_t, bool>>{{1, true}}));
}

TEST_F(MediaTest, AnAnswerCountsOnlyFromTheBarPage) {
  send(request(1, true, false));
  // The message has the right form and the right path, but its sender is a page on another host.
  // The next line sends the same content from the exam page.
  send(BarMessage{"https://kings.example.org/bar",
                  {{"kind", "media_answer"}, {"device", "microphone"}, {"allow", true}}});
  portal_message(exam_page, {{"kind", "media_answer"}, {"device", "microphone"}, {"allow", true}});
  bar({{"kind", "media_answer"}, {"device", "microphone"}, {"allow", "yes"}});  // not a boolean
  EXPECT_TRUE(recorded.media_answers.empty());
  EXPECT_FALSE(app().state.microphone.has_value());
  // The three messages leave the prompt open, so the bar's real answer can still be given.
  EXPECT_EQ(app().media.asking, Device::Microphone);
}

TEST_F(MediaTest, AFloodWaitsBoundedBehindOnePrompt) {
  // Of the cap + 5 requests, cap stay in the waiting list and five are refused at once, so a page
  // that keeps asking cannot make the list grow without limit or open more prompts.
  for (std::uint64_t id = 1; id <= media_waiting_cap + 5; ++id) send(request(id, true, false));
  EXPECT_EQ(app().media.waiting.size(), media_waiting_cap);
  EXPECT_EQ(recorded.media_answers.size(), 5u);
  for (const auto& [id, allowed] : recorded.media_answers) EXPECT_FALSE(allowed);
  EXPECT_EQ(scripts_in(View::Bar).size(), 1u);
}

TEST_F(MediaTest, ANewDocumentRefusesWhatWaitsAndClosesThePrompt) {
  send(request(1, true, false));
  // The waiting request belongs to the document being replaced, so it is answered with a refusal
  // rather than carried over to the new one, although both are portal pages.
  show_in_portal(std::string(portal) + "/student");
  EXPECT_EQ(recorded.media_answers, (std::vector<std::pair<std::uint64_t, bool>>{{1, false}}));
  EXPECT_FALSE(app().media.asking.has_value());
  EXPECT_EQ(bar_media()["ask"], nullptr);
  // No answer was given: the next request asks again.
  EXPECT_FALSE(app().state.microphone.has_value());
}

TEST_F(MediaTest, TheBarShowsWhatIsCapturedAndAnUnallowedCaptureStops) {
  app().state.microphone = true;
  send(CaptureChanged{Device::Microphone, true});
  EXPECT_EQ(bar_media()["live"], nlohmann::json::array({"microphone"}));
  EXPECT_TRUE(recorded.stopped.empty());
  // The camera was never allowed, so the report that it is being captured leads to a stop. The
  // stopped list names the camera alone: the permitted microphone goes on.
  send(CaptureChanged{Device::Camera, true});
  EXPECT_EQ(recorded.stopped, std::vector<Device>{Device::Camera});
  // The reports of both captures ending empty the bar's live list again.
  send(CaptureChanged{Device::Camera, false});
  send(CaptureChanged{Device::Microphone, false});
  EXPECT_EQ(bar_media()["live"], nlohmann::json::array());
}

// The invigilator's message from the menu. It has the fields of a prompt's answer under another
// kind, and it takes effect only while the bar is unlocked.
nlohmann::json consent(const char* device, bool allow) {
  return {{"kind", "consent"}, {"device", device}, {"allow", allow}};
}

TEST_F(MediaTest, OnlyTheUnlockedInvigilatorWithdrawsAndTheCaptureStops) {
  send(request(1, true, false));
  answer("microphone", true);
  send(CaptureChanged{Device::Microphone, true});
  EXPECT_EQ(bar_media()["allowed"], nlohmann::json::array({"microphone"}));

  bar(consent("microphone", false));  // locked
  EXPECT_TRUE(recorded.stopped.empty());
  EXPECT_EQ(app().state.microphone, true);

  unlock();
  // Three incomplete messages: no allow field, a device that does not exist, and a string where a
  // boolean is needed. Each must leave the earlier permission as it was.
  for (const nlohmann::json& bad : {nlohmann::json{{"kind", "consent"}, {"device", "microphone"}},
                                    nlohmann::json{{"kind", "consent"}, {"device", "speaker"},
                                                   {"allow", false}},
                                    nlohmann::json{{"kind", "consent"}, {"device", "microphone"},
                                                   {"allow", "no"}}}) {
    bar(bad);
  }
  EXPECT_EQ(app().state.microphone, true) << "no answer without a device and a yes or no";
  // Withdrawal does two things: it ends the running capture and stores false, so the device moves
  // from the allowed list to the refused list and later requests fail without a prompt.
  bar(consent("microphone", false));
  EXPECT_EQ(recorded.stopped, std::vector<Device>{Device::Microphone});
  EXPECT_EQ(saved_state().microphone, false);
  EXPECT_EQ(bar_media()["allowed"], nlohmann::json::array());
  EXPECT_EQ(bar_media()["refused"], nlohmann::json::array({"microphone"}));

  clear_recorded();
  send(request(2, true, false));
  EXPECT_EQ(recorded.media_answers, (std::vector<std::pair<std::uint64_t, bool>>{{2, false}}));
}

// A mistaken "Don't allow" is undone by the invigilator for the rest of the sitting, and the
// other way round; a device never asked about can be answered ahead. Allowing what a prompt
// waits for answers the waiting requests and closes the prompt.
TEST_F(MediaTest, TheUnlockedInvigilatorChangesAnAnswerEitherWay) {
  send(request(1, true, false));
  answer("microphone", false);
  EXPECT_EQ(recorded.media_answers, (std::vector<std::pair<std::uint64_t, bool>>{{1, false}}));
  unlock();
  // Overwrites the stored refusal. Request 1 has had its answer already, so the new permission
  // shows in request 2.
  bar(consent("microphone", true));
  EXPECT_EQ(saved_state().microphone, true);
  EXPECT_TRUE(recorded.stopped.empty()) << "nothing was captured";
  clear_recorded();
  send(request(2, true, false));
  EXPECT_EQ(recorded.media_answers, (std::vector<std::pair<std::uint64_t, bool>>{{2, true}}));

  // The camera waits behind the prompt; the invigilator allows it from the menu.
  send(request(3, false, true));
  EXPECT_EQ(bar_media()["ask"], "camera");
  // Drops the record of the prompt, so the checks below see just what the menu's message caused.
  clear_recorded();
  bar(consent("camera", true));
  EXPECT_EQ(recorded.media_answers, (std::vector<std::pair<std::uint64_t, bool>>{{3, true}}));
  EXPECT_EQ(bar_media()["ask"], nullptr);
  EXPECT_EQ(bar_media()["allowed"], nlohmann::json::array({"microphone", "camera"}));

  // Refused ahead, before any page asked: the next request is refused without a prompt.
  app().state.camera.reset();
  clear_recorded();
  // The camera's answer was emptied above and no prompt is open; the refusal is stored all the
  // same and decides request 4.
  bar(consent("camera", false));
  send(request(4, false, true));
  EXPECT_EQ(recorded.media_answers, (std::vector<std::pair<std::uint64_t, bool>>{{4, false}}));
  EXPECT_EQ(bar_media()["ask"], nullptr);
}

TEST_F(MediaTest, ExitAppAndChangeSchoolForgetTheAnswers) {
  for (const char* kind : {"exit", "change_school"}) {
    SCOPED_TRACE(kind);
    app().state.microphone = true;
    // One device allowed and one refused, to show that both kinds of answer are forgotten.
    app().state.camera = false;
    // Set by hand so that there is a capture to stop. The camera is not live, which is why the
    // stopped list holds the microphone alone.
    app().media.microphone_live = true;
    app().portal_document.reset();  // decided from the stored list at once
    clear_recorded();
    unlock();
    bar({{"kind", kind}});
    EXPECT_FALSE(saved_state().microphone.has_value());
    EXPECT_FALSE(saved_state().camera.has_value());
    EXPECT_EQ(recorded.stopped, std::vector<Device>{Device::Microphone});
    // No CaptureChanged event arrives in this test to clear the flag, so it is cleared by hand
    // before the next round.
    app().media.microphone_live = false;
  }
}

TEST_F(MediaTest, TheVolumeStepsWithinItsRangeForAnyone) {
  struct Case {
    const char* step;
    Sound expected;
  };
  // The rows are one run, each starting where the row before it ended. A step is 10: down goes
  // from 100 to 90. Mute keeps the level and toggles the flag, and a step down from a muted 90
  // gives 80 with the sound on again.
  const std::vector<Case> cases{
      {"up", {100, false}},  {"down", {90, false}}, {"mute", {90, true}},
      {"down", {80, false}}, {"mute", {80, true}},  {"mute", {80, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    clear_recorded();
    bar({{"kind", "volume"}, {"step", c.step}});
    EXPECT_EQ(recorded.sounds, std::vector<Sound>{c.expected});
    EXPECT_EQ(bar_media()["level"], c.expected.level);
    EXPECT_EQ(bar_media()["muted"], c.expected.muted);
  }
  // From 80, eight steps reach 0 and the remaining four must stay there.
  for (int i = 0; i < 12; ++i) bar({{"kind", "volume"}, {"step", "down"}});
  EXPECT_EQ(app().media.sound, (Sound{0, false}));
  clear_recorded();
  // An unknown step is ignored: no sound is set.
  bar({{"kind", "volume"}, {"step", "loud"}});
  EXPECT_TRUE(recorded.sounds.empty());
  // A new document of the portal gets the kiosk's level too.
  show_in_portal(std::string(portal) + "/student");
  EXPECT_EQ(recorded.sounds, std::vector<Sound>{(Sound{0, false})});
}

// The level the shells set on a page's media elements: the whole script with the fraction in
// place, and nothing of the placeholder left.
TEST(SoundLevelScript, CarriesTheLevelAsAFraction) {
  // The level is a percentage written with two decimals, so 5 becomes 0.05 and not 0.5. Values
  // outside 0 to 100 are held at the ends: 250 gives 1.00 and -3 gives 0.00.
  for (const auto& [level, fraction] : {std::pair{100, "1.00"}, {90, "0.90"}, {5, "0.05"},
                                        {0, "0.00"}, {250, "1.00"}, {-3, "0.00"}}) {
    const std::string script = sound_level_script(level);
    // The search includes the assignment and the semicolon, so a fraction with further digits, or
    // one elsewhere in the script, does not match.
    EXPECT_NE(script.find(std::string("var level = ") + fraction + ";"), std::string::npos) << level;
    EXPECT_EQ(script.find("__LEVEL__"), std::string::npos) << level;
  }
}

}  // namespace
}  // namespace qv::testing
