// The update notice: version texts, the notice and the "latest" message.
#include "events/update.h"

#include "events/scripts.h"
#include "fixture.h"

namespace qv::testing {
namespace {

// The largest value a std::uint64_t holds. The table below expects it to be read exactly, and a
// number one higher to read as 0 instead of wrapping or being clamped.
constexpr std::uint64_t max64 = 18446744073709551615u;

// The expected reading is: trim the whole text, Unicode spaces included, drop the leading
// lower-case v's, split at the dots and read each of the first three parts alone. A part that is
// missing or not wholly a number, one leading plus aside, is 0 and leaves its neighbours as they
// are: "1.2a.3" gives 1, 0, 3. Spaces inside the text are not trimmed, so "1. 2" gives 1, 0, 0.
TEST(VersionTriple, ReadsTheFirstThreePartsAsUnsignedNumbers) {
  struct Case {
    std::string text;
    VersionTriple expected;
  };
  const Case cases[] = {
      {"1.0.0", {1, 0, 0}},
      {"1.2", {1, 2, 0}},
      {"2", {2, 0, 0}},
      {"", {0, 0, 0}},
      {"v2", {2, 0, 0}},
      {"vvv2.1", {2, 1, 0}},
      {"V2", {0, 0, 0}},
      {"v", {0, 0, 0}},
      {"1.0.0-beta", {1, 0, 0}},
      {"1.0.0.9", {1, 0, 0}},
      {"1.-1", {1, 0, 0}},
      {"1.+1", {1, 1, 0}},
      {"1.+", {1, 0, 0}},
      {"1.++1", {1, 0, 0}},
      {"1..3", {1, 0, 3}},
      {"1.2.", {1, 2, 0}},
      {".5", {0, 5, 0}},
      {"  1.2.3 \t\n", {1, 2, 3}},
      {"\u00a01.2\u3000", {1, 2, 0}},
      {" v1.2", {1, 2, 0}},
      {"1. 2", {1, 0, 0}},
      {"1 .2", {0, 2, 0}},
      {"1.2a.3", {1, 0, 3}},
      {"007.08.0009", {7, 8, 9}},
      {"18446744073709551615.1", {max64, 1, 0}},
      {"18446744073709551616.1", {0, 1, 0}},
      {"99999999999999999999999.2", {0, 2, 0}},
      {"0x10", {0, 0, 0}},
      {"1e3", {0, 0, 0}},
      {"\xd9\xa1.2", {0, 2, 0}},  // ARABIC-INDIC DIGIT ONE
  };
  for (const Case& c : cases) {
    EXPECT_EQ(version_triple(c.text), c.expected) << "\"" << c.text << "\"";
  }
}

TEST(VersionTriple, HugeTextsAreReadWithoutTrouble) {
  // Only the value can overflow, not the number of digits: a million zeros before a 1 still read
  // as 1, while a million nines read as 0.
  EXPECT_EQ(version_triple(std::string(1 << 20, '0') + "1.2"), (VersionTriple{1, 2, 0}));
  EXPECT_EQ(version_triple(std::string(1 << 20, 'v') + "3"), (VersionTriple{3, 0, 0}));
  EXPECT_EQ(version_triple(std::string(1 << 20, '.')), (VersionTriple{0, 0, 0}));
  EXPECT_EQ(version_triple(std::string(1 << 20, '9')), (VersionTriple{0, 0, 0}));
}

TEST(IsNewer, ComparesWithThisProgramsVersion) {
  struct Case {
    const char* text;
    bool newer;
  };
  const Case cases[] = {
      {"1.0.0", false}, {"1.0.1", true},  {"1.2", true},        {"v2", true},
      {"vv2", true},    {"V2", false},    {"1.0.0-beta", false}, {"1.0.0.9", false},
      {"1.-1", false},  {"1.+1", true},   {"0.9.9", false},     {"2.0", true},
      {" 2.0 ", true},  {"", false},      {"1", false},         {"18446744073709551616", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_newer(c.text), c.newer) << c.text;
}

TEST(UpdateNotice, ARequiredVersionWinsOverAnAvailableOne) {
  struct Case {
    nlohmann::json data;
    std::optional<std::string> notice;
  };
  // The JSON library turns a braced list of pairs that start with a string into an object, so the
  // last two rows are a bare JSON string and null. A required version that is not above 1.0.0 lets
  // the available one be looked at, as in the second row.
  const Case cases[] = {
      {{{"min_supported_version", "1.0.1"}, {"version", "1.5"}},
       "This app (1.0.0) is out of date \u2014 install version 1.0.1 before the next exam"},
      {{{"min_supported_version", "1.0.0"}, {"version", "1.2"}}, "Update available: version 1.2.0"},
      // The notice names the version as read, never the page's own text.
      {{{"version", "vv2"}}, "Update available: version 2.0.0"},
      {{{"version", "2.0"}, {"min_supported_version", ""}}, "Update available: version 2.0.0"},
      {{{"version", " 2.0 "}}, "Update available: version 2.0.0"},
      {{{"version", "3.1.4 — call 0800 EVIL to install"}}, "Update available: version 3.1.0"},
      {{{"min_supported_version", "7.x<b>urgent</b>"}},
       "This app (1.0.0) is out of date — install version 7.0.0 before the next exam"},
      {{{"version", 2}, {"min_supported_version", nullptr}}, std::nullopt},
      {{{"version", "1.0.0-beta"}}, std::nullopt},
      {{{"version", "1.0.0.9"}}, std::nullopt},
      {{{"version", "1.-1"}}, std::nullopt},
      {{{"version", "1.+1"}}, "Update available: version 1.1.0"},
      {{{"min_supported_version", "0.5"}}, std::nullopt},
      {nlohmann::json::object(), std::nullopt},
      {"2.0", std::nullopt},
      {nullptr, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(update_notice(c.data), c.notice) << c.data.dump();
}

using LatestTest = EventsTest;

// The steps build on each other: the notice kept in the app's state carries over from one message
// to the next.
TEST_F(LatestTest, ANewerVersionFromAPageOfThePortalIsShownInTheBar) {
  configure();
  portal_message(portal_page("/student"),
                 {{"kind", "latest"}, {"data", {{"min_supported_version", "1.0.1"}}}});
  EXPECT_EQ(scripts_in(View::Bar),
            std::vector<std::string>{"bar.notice(\"This app (1.0.0) is out of date \u2014 install "
                                     "version 1.0.1 before the next exam\")"});
  clear_recorded();
  // The quotes belong to the version text here, so its only part is no number and reads as 0.
  portal_message(portal_page("/"), {{"kind", "latest"}, {"data", {{"version", "\"2\""}}}});
  EXPECT_EQ(scripts_in(View::Bar), std::vector<std::string>{});
  portal_message(portal_page("/"), {{"kind", "latest"}, {"data", {{"version", "v2\n"}}}});
  EXPECT_EQ(scripts_in(View::Bar),
            std::vector<std::string>{"bar.notice(\"Update available: version 2.0.0\")"});
  // Kept for a bar that is shown anew; a record that calls for nothing leaves it.
  EXPECT_EQ(app().update_notice, "Update available: version 2.0.0");
  portal_message(portal_page("/"), {{"kind", "latest"}, {"data", {{"version", "1"}}}});
  EXPECT_EQ(app().update_notice, "Update available: version 2.0.0");

  // Other documents in the portal view, local pages included, cannot write to the bar.
  clear_recorded();
  // The last address begins with the text of a school's host but names another one, which a
  // comparison by prefix would let through. Version 9.0.0 would call for a notice, so silence here
  // comes from the sender.
  for (const char* sender : {"qvexam://localhost/connect", "https://anywhere.example/",
                             "https://kings.example.org.evil.example/"}) {
    portal_message(sender, {{"kind", "latest"}, {"data", {{"version", "9.0.0"}}}});
  }
  EXPECT_TRUE(recorded.scripts.empty());
  EXPECT_EQ(app().update_notice, "Update available: version 2.0.0");
}

TEST_F(LatestTest, NoUsableRecordShowsNothing) {
  for (const nlohmann::json& message : {
           nlohmann::json{{"kind", "latest"}},
           nlohmann::json{{"kind", "latest"}, {"data", "2.0"}},
           nlohmann::json{{"kind", "latest"}, {"version", "2.0"}},
           nlohmann::json{{"kind", "latest"}, {"data", {{"version", ""}}}},
       }) {
    portal_message(portal_page("/"), message);
  }
  // Checked once for all four records, since a script run for any one of them would still be in
  // the list.
  EXPECT_TRUE(recorded.scripts.empty());
}

}  // namespace
}  // namespace qv::testing
