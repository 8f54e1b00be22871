// The "setup" message from the setup page, and the texts handed to pages.
#include "events/messages.h"

#include <fstream>

#include "config/files.h"
#include "config/school.h"
#include "config/setup.h"
#include "events/scripts.h"
#include "fixture.h"
#include "pages/page_server.h"

namespace qv::testing {
namespace {

using std::chrono::seconds;

const std::string setup_page = "qvexam://localhost/setup";

nlohmann::json setup(const std::string& school, const std::string& pin,
                     const std::string& confirm) {
  return {{"kind", "setup"}, {"school", school}, {"pin", pin}, {"confirm", confirm}};
}

using SetupTest = EventsTest;

TEST_F(SetupTest, AnAcceptedSetupTakesOverAndStartsAfresh) {
  configure();
  app().config->language = "cy-GB";
  app().setup_permission = SetupPermission{setup_page, SetupPermission::Phase::Shown};
  app().update_checked = true;
  app().update_notice = "Update available: version 9.0.0";
  app().unlocked_until = now() + seconds(100);
  app().pin_locked_until = now() + seconds(5);
  app().wrong_pins = 2;
  app().pending_target = "https://kings.example.org/";
  app().state = State{portal_page("/student/tests/5"), {"5"}};

  portal_message(setup_page, setup(" https://Next.Example.NET/login ", "97531", "97531"));

  ASSERT_TRUE(app().config.has_value());
  EXPECT_EQ(app().config->portal, "https://next.example.net");
  EXPECT_EQ(app().config->language, "cy-GB") << "the computer's spelling language stays";
  EXPECT_EQ(load_config(machine_dir), app().config);
  EXPECT_EQ(app().state, State{});
  EXPECT_EQ(saved_state(), State{});
  EXPECT_FALSE(app().setup_permission.has_value());
  EXPECT_FALSE(app().update_checked);
  EXPECT_FALSE(app().update_notice.has_value()) << "the notice was about the old portal";
  EXPECT_FALSE(app().unlocked_until.has_value());
  // Everything else keeps its value.
  EXPECT_EQ(app().pin_locked_until, now() + seconds(5));
  EXPECT_EQ(app().wrong_pins, 2u);
  EXPECT_EQ(app().pending_target, "https://kings.example.org/");
  EXPECT_TRUE(recorded.scripts.empty());
  const std::vector<std::pair<View, std::string>> opened = {
      {View::Bar, "qvexam://localhost/bar"}, {View::Portal, "qvexam://localhost/connect"}};
  EXPECT_EQ(recorded.opened, opened);

  // The new PIN unlocks, and the first load on the new portal checks for updates again.
  clear_recorded();
  advance(seconds(5));
  pin("97531");
  EXPECT_EQ(last_script(View::Bar), "bar.unlocked()");
  loaded("https://next.example.net/");
  EXPECT_EQ(last_script(View::Portal), update_check_script());

  // A second message is ignored until the setup page is served again.
  clear_recorded();
  portal_message(setup_page, setup("other", "1357", "1357"));
  EXPECT_EQ(app().config->portal, "https://next.example.net");
  EXPECT_TRUE(recorded.opened.empty());
}

TEST_F(SetupTest, ThePortalKeyStaysWithItsPortalOnly) {
  const std::string key = "correct-horse-battery-staple-2026";
  for (const auto& [school, kept] : {std::pair{"https://kings.example.org", true},
                                     std::pair{"https://next.example.net", false}}) {
    configure();
    app().config->portal_key = key;
    app().setup_permission = SetupPermission{setup_page, SetupPermission::Phase::Shown};
    portal_message(setup_page, setup(school, "97531", "97531"));
    ASSERT_TRUE(app().config.has_value());
    EXPECT_EQ(app().config->portal, school);
    EXPECT_EQ(app().config->portal_key, kept ? std::optional<std::string>(key) : std::nullopt);
    EXPECT_EQ(load_config(machine_dir), app().config);
    for (const auto& script : recorded.scripts) {
      EXPECT_EQ(script.second.find(key), std::string::npos) << "the key in a page";
    }
  }
}

TEST_F(SetupTest, TheSignInHostsGoWithTheSetup) {
  configure();
  app().config->sign_in = {"https://login.example.net"};
  // A change of school starts with them in the page's field.
  unlock();
  bar({{"kind", "change_school"}});
  portal_message(portal_page("/student"),
                 {{"kind", "held"}, {"ids", nlohmann::json::array()}, {"reason", "exit"}});
  const std::string once = opened_in(View::Portal).back();
  const PageResponse page = serve_local_page(app(), View::Portal, once, embedded_templates());
  EXPECT_NE(page.body.find("\"sign_in\":\"https://login.example.net\""), std::string::npos);
  send(ViewCommitted{View::Portal, once});

  auto with_sign_in = [](const std::string& text) {
    nlohmann::json message = setup("kings.example.org", "1357", "1357");
    message["sign_in"] = text;
    return message;
  };
  // A refused host changes nothing.
  portal_message(once, with_sign_in("login.example.net http://mfa.example.net"));
  EXPECT_EQ(last_script(View::Portal),
            "setupError(\"Use the sign-in host's https:// address: http://mfa.example.net\")");
  EXPECT_EQ(app().config->sign_in, std::vector<std::string>{"https://login.example.net"});

  portal_message(once, with_sign_in(" Login.example.net,\nhttps://mfa.example.net:8443/x "));
  const std::vector<std::string> both{"https://login.example.net", "https://mfa.example.net:8443"};
  EXPECT_EQ(app().config->sign_in, both);
  EXPECT_EQ(load_config(machine_dir)->sign_in, both);

  // The whole configuration is written: an empty field sets none.
  pin("1357");
  bar({{"kind", "change_school"}});
  portal_message(portal_page("/student"),
                 {{"kind", "held"}, {"ids", nlohmann::json::array()}, {"reason", "exit"}});
  const std::string again = opened_in(View::Portal).back();
  send(ViewCommitted{View::Portal, again});
  portal_message(again, setup("kings.example.org", "1357", "1357"));
  EXPECT_TRUE(app().config->sign_in.empty());
  EXPECT_TRUE(load_config(machine_dir)->sign_in.empty());
}

TEST_F(SetupTest, ARefusedSetupAnswersTheSetupPageAndChangesNothing) {
  show_in_portal(setup_page);
  portal_message(setup_page, setup("kings", "1234", "1243"));
  EXPECT_EQ(recorded.scripts, (std::vector<std::pair<View, std::string>>{
                                  {View::Portal, "setupError(\"The two PINs do not match.\")"}}));
  EXPECT_FALSE(app().config.has_value());
  EXPECT_TRUE(recorded.opened.empty());
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(machine_dir) / "config.json"));

  // The page may send the form again.
  clear_recorded();
  portal_message(setup_page, {{"kind", "setup"}, {"school", 5}, {"pin", "1234"}});
  EXPECT_EQ(last_script(View::Portal),
            "setupError(\"Enter your school's code or web address.\")");
}

TEST_F(SetupTest, ASetupThatCannotBeStoredReportsTheLastFailureUnchanged) {
  // Both data folders lie below a regular file, with a quotation mark, a backslash and a line
  // break in the path, so the message carries all three.
  const auto blocker = folder.path() / "blocker";
  std::ofstream(blocker) << "not a folder";
  app().machine_dir = (blocker / "machine").string();
  app().user_dir = (blocker / "a\"b\\c\nd").string();
  show_in_portal(setup_page);

  portal_message(setup_page, setup("kings", "1234", "1234"));

  const Result<void> expected = store_config(app().machine_dir, app().user_dir, test_config());
  ASSERT_FALSE(expected.has_value());
  const std::string& message = expected.error();
  ASSERT_TRUE(message.starts_with("Could not save to " + app().user_dir));
  const std::string script = last_script(View::Portal);
  EXPECT_EQ(script, "setupError(" + js_string(message) + ")");
  EXPECT_NE(script.find("a\\\"b\\\\c\\nd"), std::string::npos) << script;
  // What the page receives is the message itself.
  const std::string argument = script.substr(11, script.size() - 12);
  EXPECT_EQ(nlohmann::json::parse(argument).get<std::string>(), message);
  EXPECT_FALSE(app().config.has_value());
  EXPECT_TRUE(recorded.opened.empty());
}

TEST_F(SetupTest, ASetupCountsOnlyFromTheSetupPageThePortalViewShows) {
  portal_message(setup_page, setup("kings", "1234", "1234"));
  EXPECT_FALSE(app().config.has_value()) << "the setup page was never shown";

  show_in_portal(setup_page);
  for (const char* sender : {"https://kings.example.org/setup", "https://evil.example/",
                             "qvexam://localhostx/setup", "qvexam://localhost/connect", ""}) {
    portal_message(sender, setup("kings", "1234", "1234"));
  }
  EXPECT_FALSE(app().config.has_value());
  EXPECT_TRUE(recorded.scripts.empty());
  EXPECT_TRUE(recorded.opened.empty());

  send(BarMessage{"qvexam://localhost/bar", setup("kings", "1234", "1234")});
  EXPECT_FALSE(app().config.has_value()) << "not a bar kind";
}

TEST_F(SetupTest, OnceSetUpOnlyTheInvigilatorsChangeOfSchoolShowsTheSetupPage) {
  configure();
  const PageTemplates templates = embedded_templates();
  const auto serve = [&](const std::string& address) {
    return serve_local_page(app(), View::Portal, address, templates).status;
  };
  const auto elsewhere = setup("elsewhere", "1357", "1357");

  // A page in the portal view that opens the setup page by itself gets nothing.
  EXPECT_EQ(serve(setup_page), 404);
  portal_message(setup_page, elsewhere);
  EXPECT_EQ(app().config, test_config());

  // The invigilator's change of school opens it at an address of its own.
  unlock();
  bar({{"kind", "change_school"}});
  portal_message(portal_page("/student"),
                 {{"kind", "held"}, {"ids", nlohmann::json::array()}, {"reason", "exit"}});
  const auto opened = opened_in(View::Portal);
  ASSERT_EQ(opened.size(), 1u);
  const std::string& once = opened[0];
  // The page being left, or the address before its page is shown, cannot use it.
  for (const std::string& sender : {portal_page("/student"), setup_page, once}) {
    portal_message(sender, elsewhere);
  }
  EXPECT_EQ(serve(setup_page), 404);
  EXPECT_EQ(serve(once), 200);
  EXPECT_EQ(serve(once), 200) << "serving changes nothing";
  portal_message(once, elsewhere);
  EXPECT_EQ(app().config, test_config()) << "served is not yet shown";

  send(ViewCommitted{View::Portal, once});
  portal_message(once, elsewhere);
  EXPECT_EQ(app().config->portal,
            "https://elsewhere." + std::string(default_portal_domain()));
  EXPECT_EQ(serve(once), 404);
}

TEST_F(SetupTest, LeavingTheSetupPageEndsThePermission) {
  struct Case {
    const char* what;
    LoopEvent leave;
  };
  const Case cases[] = {
      {"Home", BarMessage{bar_address(), {{"kind", "home"}}}},
      {"Cancel", BarMessage{bar_address(), {{"kind", "cancel"}}}},
      {"another document", ViewCommitted{View::Portal, portal_page("/")}},
      {"the document the history brings back", ViewCommitted{View::Portal, "qvexam://localhost/connect"}},
      {"a crash of the portal view", ViewCrashed{View::Portal}},
  };
  configure();
  for (const Case& c : cases) {
    unlock();
    bar({{"kind", "change_school"}});
    const std::string once = opened_in(View::Portal).back();
    serve_local_page(app(), View::Portal, once, embedded_templates());
    send(ViewCommitted{View::Portal, once});
    send(c.leave);
    EXPECT_FALSE(app().setup_permission.has_value()) << c.what;
    portal_message(once, setup("elsewhere", "1357", "1357"));
    EXPECT_EQ(app().config, test_config()) << c.what;
  }
}

TEST_F(SetupTest, CancelOnTheSetupPageGoesBackToThePortal) {
  configure();
  // Cancel while the host opens the setup page, and while it shows.
  for (const bool shown : {false, true}) {
    unlock();
    bar({{"kind", "change_school"}});
    const std::string once = opened_in(View::Portal).back();
    if (shown) send(ViewCommitted{View::Portal, once});
    clear_recorded();
    bar({{"kind", "cancel"}});
    EXPECT_FALSE(app().setup_permission.has_value()) << shown;
    EXPECT_EQ(opened_in(View::Portal), std::vector<std::string>{"qvexam://localhost/connect"})
        << shown;
    EXPECT_EQ(app().pending_target, "https://kings.example.org/") << shown;
  }
  // Cancel anywhere else opens nothing.
  send(ViewCommitted{View::Portal, "qvexam://localhost/connect"});
  show_in_portal(portal_page("/"));
  clear_recorded();
  bar({{"kind", "cancel"}});
  EXPECT_TRUE(recorded.opened.empty());
}

TEST_F(SetupTest, HugeFieldsAreRefusedWithTheUsualMessage) {
  show_in_portal(setup_page);
  const std::string huge(1 << 20, 'a');
  portal_message(setup_page, setup(huge, huge, huge));
  EXPECT_EQ(last_script(View::Portal),
            "setupError(\"That doesn't look like a school code or web address.\")");
  clear_recorded();
  portal_message(setup_page, setup("kings", huge, huge));
  EXPECT_EQ(last_script(View::Portal), "setupError(\"The PIN must be 4 to 12 digits.\")");
}

TEST(TextMember, MissingOrNotAStringReadsAsEmpty) {
  const nlohmann::json message = {{"a", "x"}, {"b", 1}, {"c", nullptr}, {"d", {"x"}}};
  EXPECT_EQ(text_member(message, "a"), "x");
  EXPECT_EQ(text_member(message, "b"), "");
  EXPECT_EQ(text_member(message, "c"), "");
  EXPECT_EQ(text_member(message, "d"), "");
  EXPECT_EQ(text_member(message, "e"), "");
  EXPECT_EQ(text_member(nlohmann::json::array({"a"}), "a"), "");
}

TEST(JsString, EscapesAsTheCompactJsonWriterDoes) {
  struct Case {
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      {"plain", "\"plain\""},
      {"", "\"\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"a\\b", "\"a\\\\b\""},
      {"\b\t\n\f\r", "\"\\b\\t\\n\\f\\r\""},
      {std::string("\x00\x01\x1f", 3), "\"\\u0000\\u0001\\u001f\""},
      {"\x7f", "\"\x7f\""},
      {"out of date \u2014 caf\u00e9", "\"out of date \u2014 caf\u00e9\""},
      {"</script>&'", "\"</script>&'\""},
      // Bytes that are not UTF-8 (a path from the system, say) become U+FFFD.
      {"a\xff", "\"a\xef\xbf\xbd\""},
  };
  for (const Case& c : cases) EXPECT_EQ(js_string(c.text), c.expected) << c.text;
}

TEST(Scripts, FixedTextsAreExact) {
  EXPECT_EQ(bar_reset_script(), "bar.reset()");
  EXPECT_EQ(bar_unlocked_script(), "bar.unlocked()");
  EXPECT_EQ(pin_wrong_script(), "bar.pinRefused('Wrong PIN.')");
  EXPECT_EQ(pin_locked_out_script(),
            "bar.pinRefused('Too many wrong PINs. Wait a minute and try again.')");
  EXPECT_EQ(bar_notice_script("x\"y"), "bar.notice(\"x\\\"y\")");
  EXPECT_EQ(bar_unsent_script("n"), "bar.unsent(\"n\")");
  EXPECT_EQ(setup_error_script("a\nb"), "setupError(\"a\\nb\")");
}

}  // namespace
}  // namespace qv::testing
