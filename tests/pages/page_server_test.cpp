/*
 * Checks how local pages are chosen and filled from the application state. Most tests build a
 * state, ask for an address through serve(), which picks the view the kiosk would use, and then
 * read the status, the page marker or the JSON config object. Tests of the view rule call
 * serve_local_page directly, so that the view and the page can disagree. The config object depends
 * on the portal, held tests, permissions and host navigation held in the state, so tests set those
 * fields before each request. The last tests cover placeholder filling and the built-in templates.
 */
#include "pages/page_server.h"

#include <gtest/gtest.h>

#include "config/school.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>
#include <vector>

namespace qv {
namespace {

// Expected portals and labels are put together from this value, so they follow the default domain
// the program was built with.
const std::string_view domain = default_portal_domain();

using Headers = std::vector<std::pair<std::string, std::string>>;

// Templates whose page is exactly the page config object, so a test reads it whole.
const PageTemplates bare{"__CONFIG__", "__CONFIG__", "__CONFIG__", "", "__CONFIG__"};
// Templates that tell the pages apart.
const PageTemplates marked{"bar:__CONFIG__", "connect:__CONFIG__", "setup:__CONFIG__", "",
                           "elsewhere:__CONFIG__"};

// The school is always "kings" here, whatever portal is passed, so a test that expects another
// label shows that it came from the portal.
Config config_for(std::string portal) {
  return {"kings", std::move(portal), std::string(32, 'a'), std::string(64, 'b')};
}

AppState configured(std::string portal = "https://kings." + std::string(domain)) {
  AppState app;
  app.config = config_for(std::move(portal));
  return app;
}

// Compared as a whole list, so the order of the headers matters as well as their text.
const Headers page_headers = {{"content-type", "text/html; charset=utf-8"},
                              {"cache-control", "no-store"}};

// The view that asks for `uri` in the kiosk: the bar view for the bar page, the portal view
// for every other.
View asker(std::string_view uri) {
  if (const auto scheme = uri.find("://"); scheme < uri.find_first_of("/?")) {
    uri.remove_prefix(scheme + 3);
    uri.remove_prefix(std::min(uri.find_first_of("/?"), uri.size()));
  }
  // Only the exact path "/bar" goes to the bar view; near misses such as "/bar/" and "/BAR" are
  // asked for by the portal view.
  return uri.substr(0, uri.find('?')) == "/bar" ? View::Bar : View::Portal;
}

PageResponse serve(AppState& app_state, std::string_view uri, const PageTemplates& templates) {
  return serve_local_page(app_state, asker(uri), uri, templates);
}

// A refusal carries no headers at all, unlike a served page, which has a content type and a cache
// rule.
void expect_not_found(const PageResponse& response, std::string_view what) {
  EXPECT_EQ(response.status, 404) << what;
  EXPECT_TRUE(response.headers.empty()) << what;
  EXPECT_EQ(response.body, "not found") << what;
}

TEST(ServeLocalPage, TheElsewherePageOnlyWhileATripIsSentElsewhere) {
  AppState app_state = configured();
  expect_not_found(serve(app_state, "/elsewhere", marked), "no trip sent elsewhere");
  // NetworkError::None still gives the page: the trip went elsewhere without a network failure,
  // and the page gets the word "elsewhere".
  const std::pair<NetworkError, const char*> failures[] = {
      {NetworkError::None, "elsewhere"},          {NetworkError::HostNotFound, "not_found"},
      {NetworkError::ConnectionRefused, "refused"}, {NetworkError::Certificate, "certificate"},
      {NetworkError::TimedOut, "timeout"},        {NetworkError::Other, "failed"},
  };
  for (const auto& [failure, word] : failures) {
    app_state.elsewhere = Elsewhere{"sso.example:8443", failure, 0, std::nullopt};
    const PageResponse page = serve(app_state, "qvexam://localhost/elsewhere", bare);
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(nlohmann::json::parse(page.body),
              (nlohmann::json{{"host", "sso.example:8443"},
                              {"failure", word},
                              {"portal", "https://kings." + std::string(domain)}}));
  }
  // The portal view's page only.
  expect_not_found(serve_local_page(app_state, View::Bar, "/elsewhere", marked), "the bar view");
}

TEST(ServeLocalPage, PathsWithoutAPageAreNotFound) {
  const char* paths[] = {"/",
                         "",
                         "?bar",
                         "/bar/",
                         "/BAR",
                         "/Connect",
                         "/connect/",
                         "/setup/",
                         "/favicon.ico",
                         "/bar/x",
                         "/barx",
                         "http://qvexam.localhost",
                         "http://qvexam.localhost/",
                         "http://qvexam.localhost?x=/bar",
                         "qvexam://localhost/bar/",
                         "qvexam://localhost/favicon.ico?probe=1"};
  // Runs with and without a configuration, so that an unknown path does not fall through to the
  // setup page before setup either.
  for (bool with_config : {false, true}) {
    AppState app_state(with_config ? configured() : AppState{});
    for (const char* path : paths) {
      expect_not_found(serve(app_state, path, marked), path);
    }
  }
}

TEST(ServeLocalPage, PicksThePageByPathIgnoringTheQuery) {
  struct Case {
    const char* uri;
    bool with_config;
    std::string_view page;
  };
  const Case cases[] = {
      {"/bar", true, "bar:"},
      {"/bar?x=1", true, "bar:"},
      {"/bar?", false, "bar:"},
      {"qvexam://localhost/bar?x=http://a/b", true, "bar:"},
      {"http://qvexam.localhost/bar", false, "bar:"},
      {"/bar?u=http://x/setup", true, "bar:"},
      {"/connect", true, "connect:"},
      {"http://qvexam.localhost/connect?from=home", true, "connect:"},
      {"/connect", false, "setup:"},
      {"qvexam://localhost/connect", false, "setup:"},
      {"/setup", false, "setup:"},
      {"/setup?again", false, "setup:"},
  };
  for (const Case& c : cases) {
    AppState app_state(c.with_config ? configured() : AppState{});
    const PageResponse response = serve(app_state, c.uri, marked);
    EXPECT_EQ(response.status, 200) << c.uri;
    EXPECT_EQ(response.headers, page_headers) << c.uri;
    EXPECT_TRUE(response.body.starts_with(c.page)) << c.uri << ": " << response.body;
  }
}

// nlohmann::json keeps the members of an object sorted by name, which gives the fixed order here.
// The bodies are compared as text, so a new member in a config object has to be added to these
// strings too.
TEST(ServeLocalPage, PageConfigObjectsAreCompactAndOrderedByName) {
  struct Case {
    bool with_config;
    const char* path;
    std::string expected;
  };
  const std::string portal = "https://kings." + std::string(domain);
  const Case cases[] = {
      {false, "/bar", R"({"access":{"high_contrast":false,"overlay":"none","rate":100,"read_aloud":false,"screen_reader":false,"spell_check":false,"zoom":100,"zoom_granted":100},"notice":"","online":null,"portal":"","school":"not set up"})"},
      {false, "/setup", R"({"school":null,"sign_in":""})"},
      {false, "/connect", R"({"school":null,"sign_in":""})"},
      {true, "/bar", R"({"access":{"high_contrast":false,"overlay":"none","rate":100,"read_aloud":false,"screen_reader":false,"spell_check":false,"zoom":100,"zoom_granted":100},"notice":"","online":null,"portal":")" + portal + R"(","school":"kings"})"},
      {true, "/connect",
       R"({"held":false,"pause":0,"portal":")" + portal + R"(","target":")" + portal + R"(/"})"},
  };
  for (const Case& c : cases) {
    AppState app_state(c.with_config ? configured() : AppState{});
    EXPECT_EQ(serve(app_state, c.path, bare).body, c.expected) << c.path;
  }
}

TEST(ServeLocalPage, HeldFlagFollowsTheHeldList) {
  AppState app = configured("https://p");
  // Held counts as true for any entry in the list, even one that is not a number. Such an id gives
  // no test address, so the target remains the portal's front page.
  app.state.held = {"not-a-paper"};
  AppState app_state(std::move(app));
  EXPECT_EQ(serve(app_state, "/connect", bare).body,
            R"({"held":true,"pause":0,"portal":"https://p","target":"https://p/"})");
}

TEST(SchoolLabel, IsThePortalWithoutSchemeOrDefaultDomain) {
  const std::string d(domain);
  struct Case {
    std::string portal;
    std::string label;
  };
  const Case cases[] = {
      {"https://kings." + d, "kings"},
      {"http://kings." + d, "kings"},
      {"kings." + d, "kings"},
      {"https://a.b." + d, "a.b"},
      {"https://" + d, d},
      {"https://x" + d, "x" + d},
      {"https://kings." + d + ":8443", "kings." + d + ":8443"},
      {"https://kings." + d + ".evil", "kings." + d + ".evil"},
      {"https://Kings.QUORVANE.SCHOOL", "Kings.QUORVANE.SCHOOL"},
      {"https://portal.kings.ac.uk", "portal.kings.ac.uk"},
      {"http://127.0.0.1:8080", "127.0.0.1:8080"},
      {"https://a://b", "a://b"},
  };
  for (const Case& c : cases) {
    AppState app_state(configured(c.portal));
    const nlohmann::json bar = nlohmann::json::parse(serve(app_state, "/bar", bare).body);
    EXPECT_EQ(bar["school"], c.label) << c.portal;
    EXPECT_EQ(bar["portal"], c.portal) << c.portal;
    // With a configuration in place, the setup page is served only at the address its permission
    // names; here that is the plain "/setup" requested below.
    app_state.setup_permission = SetupPermission{"/setup"};
    const nlohmann::json setup =
        nlohmann::json::parse(serve(app_state, "/setup", bare).body);
    EXPECT_EQ(setup["school"], c.label) << c.portal;
  }
}

TEST(SchoolLabel, NeverComesFromTheSchoolField) {
  AppState app = configured("https://portal.example");
  // Makes the school field differ from the portal, so a label taken from the wrong field would
  // show.
  app.config->school = "something else";
  AppState app_state(std::move(app));
  EXPECT_EQ(serve(app_state, "/bar", bare).body,
            R"({"access":{"high_contrast":false,"overlay":"none","rate":100,"read_aloud":false,"screen_reader":false,"spell_check":false,"zoom":100,"zoom_granted":100},"notice":"","online":null,"portal":"https://portal.example","school":"portal.example"})");
}

// A bar shown anew (its web process ended) shows the portal's question, what records and the
// volume as the kiosk has them.
TEST(BarConfig, CarriesThePromptCapturesAnswersAndVolumeOnceThereAreAny) {
  AppState app = configured("https://portal.example");
  AppState app_state(std::move(app));
  // With no prompt, recording, decision or volume to show, the media member is left out altogether
  // rather than sent empty.
  EXPECT_FALSE(nlohmann::json::parse(serve(app_state, "/bar", bare).body).contains("media"));
  app_state.media.asking = Device::Camera;
  app_state.media.microphone_live = true;
  // The stored decision has three states: true puts the device under "allowed", false under
  // "refused", and unset in neither. The camera has no decision here, so it appears only as the
  // device being asked for.
  app_state.state.microphone = true;
  app_state.media.sound = Sound{60, true};
  EXPECT_EQ(nlohmann::json::parse(serve(app_state, "/bar", bare).body)["media"],
            nlohmann::json::parse(R"({"ask":"camera","askText":"The exam portal asks to use the camera.",)"
                                  R"("live":["microphone"],"allowed":["microphone"],"refused":[],"level":60,)"
                                  R"("muted":true})"));
  // A refused device alone is something to show too: the invigilator may allow it again.
  AppState refused = configured("https://portal.example");
  refused.state.camera = false;
  EXPECT_EQ(nlohmann::json::parse(serve(refused, "/bar", bare).body)["media"]["refused"],
            nlohmann::json::array({"camera"}));
}

// The network state as the kiosk knows it, for a bar shown anew: null before the first probe.
TEST(BarConfig, CarriesTheNetworkState) {
  AppState app = configured("https://portal.example");
  EXPECT_EQ(nlohmann::json::parse(serve(app, "/bar", bare).body)["online"], nullptr);
  for (const bool online : {true, false}) {
    app.online = online;
    EXPECT_EQ(nlohmann::json::parse(serve(app, "/bar", bare).body)["online"], online);
  }
}

TEST(TargetRule, PicksTheFirstStepThatGivesAnAddress) {
  const std::string p = "https://kings.example";
  struct Case {
    const char* name;
    std::optional<std::string> pending;
    std::vector<std::string> held;
    std::optional<std::string> last_url;
    std::string target;
  };
  // The order is pending target, first held id of 1 to 20 ASCII digits, last address below the
  // portal's "/student/tests/", then the portal with "/". From {"4a2", "0042", "7"} the first is
  // skipped for its letter and "0042" is used with its zeros kept. A pending target is taken as it
  // is, even when empty.
  const Case cases[] = {
      {"nothing", {}, {}, {}, p + "/"},
      {"pending wins over held", "https://other/x", {"12"}, p + "/student/tests/9",
       "https://other/x"},
      {"pending may be any text", "", {"12"}, {}, ""},
      {"first qualifying held id", {}, {"4a2", "0042", "7"}, {}, p + "/student/tests/0042"},
      {"20 digits", {}, {std::string(20, '9')}, {}, p + "/student/tests/" + std::string(20, '9')},
      {"21 digits skipped", {}, {std::string(21, '1')}, {}, p + "/"},
      {"empty id skipped", {}, {"", "5"}, {}, p + "/student/tests/5"},
      {"non-ASCII digit skipped", {}, {"\xd9\xa3", "\xef\xbc\x91"}, {}, p + "/"},
      {"sign and space skipped", {}, {"-1", " 1", "1 "}, {}, p + "/"},
      {"held wins over last_url", {}, {"8"}, p + "/student/tests/9", p + "/student/tests/8"},
      {"unusable held falls to last_url", {}, {"x"}, p + "/student/tests/9?a=1",
       p + "/student/tests/9?a=1"},
      {"last_url exactly the test prefix", {}, {}, p + "/student/tests/",
       p + "/student/tests/"},
      {"last_url without the trailing slash", {}, {}, p + "/student/tests", p + "/"},
      {"last_url elsewhere on the portal", {}, {}, p + "/student/home", p + "/"},
      {"last_url with no boundary", {}, {}, p + "x/student/tests/1", p + "/"},
      {"last_url on a longer host", {}, {}, p + ".evil/student/tests/1", p + "/"},
      {"query holding the prefix", {}, {}, p + "?/student/tests/1", p + "/"},
      {"fragment holding the prefix", {}, {}, p + "#/student/tests/1", p + "/"},
      {"another site", {}, {}, "https://other/student/tests/1", p + "/"},
      {"other letter case", {}, {}, "HTTPS://kings.example/student/tests/1", p + "/"},
      {"last_url is the portal", {}, {}, p, p + "/"},
  };
  for (const Case& c : cases) {
    AppState app = configured(p);
    app.pending_target = c.pending;
    app.state.held = c.held;
    app.state.last_url = c.last_url;
    app.portal_navigation = HostNavigation{"/connect"};  // the connect page the host opens
    AppState app_state(std::move(app));
    const nlohmann::json object =
        nlohmann::json::parse(serve(app_state, "/connect", bare).body);
    EXPECT_EQ(object["target"], c.target) << c.name;
    // Serving the page reads the pending target but must not clear it.
    EXPECT_EQ(app_state.pending_target, c.pending) << c.name;
  }
}

TEST(TargetRule, PendingTargetIsForTheConnectPageTheHostOpensAndServingSpendsNothing) {
  AppState app = configured("https://p");
  app.pending_target = "https://p/";
  app.state.held = {"77"};
  // serve() takes a state it may change, so each call is given a copy and app keeps only what the
  // test itself sets.
  const auto target = [](const AppState& state) {
    AppState copy = state;
    return nlohmann::json::parse(serve(copy, "/connect", bare).body)["target"];
  };
  // A connect page that a portal page opens itself gets the usual target.
  EXPECT_EQ(target(app), "https://p/student/tests/77");
  app.portal_navigation = HostNavigation{"/connect"};
  EXPECT_EQ(target(app), "https://p/");
  EXPECT_EQ(target(app), "https://p/");
  // The host's navigation is compared with the requested address including its query, so
  // "/connect?other" does not match "/connect". The pending target is passed over and held test 77
  // is used.
  app.portal_navigation = HostNavigation{"/connect?other"};
  EXPECT_EQ(target(app), "https://p/student/tests/77");
  EXPECT_EQ(app.pending_target, "https://p/");
}

// Before setup there is no one-time address to match, so a query after "/setup" makes no
// difference.
TEST(SetupPage, ServedBeforeSetupAtTheConnectAndTheSetupAddress) {
  AppState app_state{AppState{}};
  EXPECT_EQ(serve(app_state, "/connect", marked).body, R"(setup:{"school":null,"sign_in":""})");
  EXPECT_EQ(serve(app_state, "/setup", marked).status, 200);
  EXPECT_EQ(serve(app_state, "/setup?again", marked).status, 200);
}

// Follows the permission from absent, through both of its phases, to withdrawn. The plain setup
// address stays closed the whole time.
TEST(SetupPage, OnceSetUpOnlyServedAtTheOneTimeAddressWhileItIsPermitted) {
  const std::string once = "qvexam://localhost/setup?once=0123456789abcdef0123456789abcdef";
  AppState app_state(configured());
  expect_not_found(serve(app_state, "/setup", marked), "unpermitted");
  expect_not_found(serve(app_state, once, marked), "unpermitted");

  for (const auto phase : {SetupPermission::Phase::Granted, SetupPermission::Phase::Shown}) {
    app_state.setup_permission = SetupPermission{once, phase};
    // The last address differs from the permitted one in its final character only, so the full
    // value has to match.
    for (const char* other :
         {"/setup", "qvexam://localhost/setup", "qvexam://localhost/setup?once=",
          "qvexam://localhost/setup?once=0123456789abcdef0123456789abcdeX"}) {
      expect_not_found(serve(app_state, other, marked), other);
    }
    // The fragment is ignored in the comparison, so "#top" does not stop the match.
    const PageResponse permitted = serve(app_state, once + "#top", marked);
    EXPECT_EQ(permitted.status, 200);
    EXPECT_TRUE(permitted.body.starts_with("setup:"));
    // Serving the page neither uses up the permission nor moves it from one phase to the next.
    EXPECT_EQ(app_state.setup_permission, (SetupPermission{once, phase})) << "untouched";
  }
  app_state.setup_permission.reset();
  expect_not_found(serve(app_state, once, marked), "ended");
}

TEST(ServeLocalPage, EachViewIsServedItsOwnPagesOnly) {
  for (bool with_config : {false, true}) {
    AppState app_state(with_config ? configured() : AppState{});
    EXPECT_EQ(serve_local_page(app_state, View::Bar, "/bar", marked).status, 200);
    for (const char* path : {"/connect", "/setup"}) {
      // These paths do have pages, in either state, so the refusal comes from the bar view asking
      // for them.
      expect_not_found(serve_local_page(app_state, View::Bar, path, marked), path);
    }
    expect_not_found(serve_local_page(app_state, View::Portal, "/bar", marked), "bar in the portal");
  }
}

TEST(ServeLocalPage, TheBarCarriesTheNoticeAndTheHostsConnectPageItsPause) {
  AppState app = configured("https://p");
  app.update_notice = "Update available: version 2.0.0";
  app.connect_pause = std::chrono::seconds(30);
  AppState app_state(std::move(app));
  EXPECT_EQ(nlohmann::json::parse(serve(app_state, "/bar", bare).body)["notice"],
            "Update available: version 2.0.0");
  EXPECT_EQ(nlohmann::json::parse(serve(app_state, "/connect", bare).body)["pause"], 0)
      << "a connect page a portal page opened";
  app_state.portal_navigation = HostNavigation{"/connect"};
  // The page gets the pause in milliseconds, so 30 seconds become 30000, and only when the host
  // opened the connect page itself. The second request shows that serving it does not use it up.
  EXPECT_EQ(nlohmann::json::parse(serve(app_state, "/connect", bare).body)["pause"], 30000);
  EXPECT_EQ(nlohmann::json::parse(serve(app_state, "/connect", bare).body)["pause"], 30000);
}

TEST(FillConfig, EscapesMarkupCharactersInsideTheJson) {
  const nlohmann::json object = {{"a", "<script>&</script>"}, {"b", "\"\\\n\x01"}};
  EXPECT_EQ(fill_config("x=__CONFIG__;", object),
            R"(x={"a":"\u003cscript\u003e\u0026\u003c/script\u003e","b":"\"\\\n\u0001"};)");
}

TEST(FillConfig, KeepsNonAsciiTextAsUtf8AndReplacesEveryPlaceholder) {
  const nlohmann::json object = {{"s", "\xe2\x80\x94"}};
  // The last piece lacks the closing underscores, so it is not a placeholder and stays as it is.
  EXPECT_EQ(fill_config("__CONFIG__|__CONFIG__|__CONFIG", object),
            "{\"s\":\"\xe2\x80\x94\"}|{\"s\":\"\xe2\x80\x94\"}|__CONFIG");
}

TEST(FillConfig, InvalidUtf8DoesNotThrow) {
  // The byte \xff is never valid in UTF-8, and nlohmann::json throws on it when writing with its
  // default settings. It must come out as U+FFFD, the bytes ef bf bd, instead.
  const nlohmann::json object = {{"s", "a\xff"}};
  EXPECT_EQ(fill_config("__CONFIG__", object), "{\"s\":\"a\xef\xbf\xbd\"}");
}

TEST(FillStyle, ReplacesEveryPlaceholderInOnePass) {
  EXPECT_EQ(fill_style("<style>__STYLE__</style>__STYLE__", "b{}"),
            "<style>b{}</style>b{}");
  // Inserted text is not searched again; otherwise a style that contains the placeholder would be
  // replaced without end.
  EXPECT_EQ(fill_style("__STYLE__", "__STYLE__"), "__STYLE__");
  // Only the inner "__STYLE__" is replaced. The result is not joined up and scanned for another
  // match.
  EXPECT_EQ(fill_style("__STY__STYLE__LE__", "x"), "__STYxLE__");
  EXPECT_EQ(fill_style("no placeholder", "x"), "no placeholder");
}

TEST(ServeLocalPage, PlaceholdersInsideValuesAreNeverExpanded) {
  const PageTemplates templates{"<style>__STYLE__</style>CFG=__CONFIG__", "", "", "s{}", ""};
  // The portal holds both placeholder names, which reach the page through "portal" and "school".
  // Both must come out as plain text, with neither the style nor the config put in their place.
  AppState app_state(configured("https://__STYLE__.__CONFIG__"));
  EXPECT_EQ(serve(app_state, "/bar", templates).body,
            R"(<style>s{}</style>CFG={"access":{"high_contrast":false,"overlay":"none","rate":100,"read_aloud":false,"screen_reader":false,"spell_check":false,"zoom":100,"zoom_granted":100},"notice":"","online":null,"portal":"https://__STYLE__.__CONFIG__",)"
            R"("school":"__STYLE__.__CONFIG__"})");
}

TEST(ServeLocalPage, PortalWithMarkupReachesThePageEscaped) {
  // The label is derived from the portal, so the escaping has to cover both members.
  AppState app_state(configured("https://a&b<c>"));
  EXPECT_EQ(serve(app_state, "/bar", bare).body,
            R"({"access":{"high_contrast":false,"overlay":"none","rate":100,"read_aloud":false,"screen_reader":false,"spell_check":false,"zoom":100,"zoom_granted":100},"notice":"","online":null,"portal":"https://a\u0026b\u003cc\u003e","school":"a\u0026b\u003cc\u003e"})");
}

TEST(EmbeddedTemplates, EachPageHoldsBothPlaceholders) {
  const PageTemplates t = embedded_templates();
  for (std::string_view page : {t.bar, t.connect, t.setup}) {
    EXPECT_NE(page.find("__STYLE__"), std::string_view::npos);
    EXPECT_NE(page.find("__CONFIG__"), std::string_view::npos);
  }
  // The style is shared by the pages and must not bring a config placeholder of its own into them.
  EXPECT_EQ(t.style.find("__CONFIG__"), std::string_view::npos);
}

TEST(EmbeddedTemplates, SetupHintShowsTheDomainSchoolCodesResolveUnder) {
  // The example in the setup page has to name the same domain that school codes are completed
  // with, or it would promise a wrong address.
  const std::string hint = "<b>kings</b> for kings." + std::string(domain) + "</small>";
  EXPECT_NE(embedded_templates().setup.find(hint), std::string_view::npos);
  // The domain marker must already have been replaced in the built-in template, since nothing of
  // it may reach the page.
  EXPECT_EQ(embedded_templates().setup.find("@QV_PORTAL_DOMAIN@"), std::string_view::npos);
}

}  // namespace
}  // namespace qv
