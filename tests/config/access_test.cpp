// The arrangements as state.json keeps them, and the zoom steps.
#include "config/access.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

// An arrangement that lacks a word, or whose word is not read back, makes the compared structs
// differ. A new member of Access needs a value in `everything`, or this test will not notice its
// loss.
TEST(AccessWords, EachArrangementGoesThroughTheFileAndBack) {
  // The grant and the zoom in use are separate values; 150 under a grant of 200 shows that both
  // survive.
  Access zoomed;
  zoomed.zoom_granted = 200;
  zoomed.zoom = 150;
  Access everything = zoomed;
  everything.read_aloud = true;
  everything.overlay = Overlay::lilac;
  everything.high_contrast = true;
  everything.screen_reader = true;
  everything.spell_check = true;
  everything.reading_rate = 125;
  Access read_aloud;
  read_aloud.read_aloud = true;
  Access spelling;
  spelling.spell_check = true;
  for (const Access& access : {Access{}, zoomed, everything, read_aloud, spelling}) {
    EXPECT_EQ(access_from_words(access_words(access)), access);
  }
  EXPECT_EQ(access_words(spelling), std::vector<std::string>{"spell_check"});
  EXPECT_TRUE(any_arrangement(spelling));
  EXPECT_TRUE(access_words(Access{}).empty());
  EXPECT_FALSE(any_arrangement(Access{}));
  EXPECT_TRUE(any_arrangement(zoomed));
  EXPECT_TRUE(any_arrangement(read_aloud));
}

// A bad word is dropped alone and the words beside it still count: "zoom 200" holds although
// "zoom_now 300" is refused.
TEST(AccessWords, WordsThatAreNotAllowedAreSkipped) {
  struct Case {
    const char* name;
    std::vector<std::string> words;
    Access expected;
  };
  // The grant by itself also sets the zoom in use, so both are 200 once the excessive zoom_now is
  // dropped.
  Access zoom_200;
  zoom_200.zoom_granted = 200;
  zoom_200.zoom = 200;
  const Case cases[] = {
      {"unknown words", {"magnifier", "overlay black", "READ_ALOUD", ""}, Access{}},
      {"a zoom between the steps", {"zoom 120"}, Access{}},
      {"a zoom past the steps", {"zoom 400", "zoom_now 400"}, Access{}},
      {"a zoom with more after it", {"zoom 200x"}, Access{}},
      {"a zoom now past the grant", {"zoom 200", "zoom_now 300"}, zoom_200},
      {"a zoom now without a grant", {"zoom_now 150"}, Access{}},
      {"a rate between the steps", {"rate 110"}, Access{}},
  };
  for (const Case& c : cases) EXPECT_EQ(access_from_words(c.words), c.expected) << c.name;
}

// Two or three lower-case letters, then optionally a hyphen and exactly two upper-case letters.
// Nothing may come before or after, which also keeps path pieces such as "../en" out.
TEST(SpellingLanguage, OnlyALanguageAndARegion) {
  for (const char* good : {"en", "en-GB", "cy-GB", "fr", "fil", "pt-BR"}) {
    EXPECT_TRUE(is_spelling_language(good)) << good;
  }
  for (const char* bad : {"", "e", "english", "en_GB", "en-gb", "EN-GB", "en-GBR", "en-", "-GB",
                          "en-GB-x", "../en", "en GB", "en-G1"}) {
    EXPECT_FALSE(is_spelling_language(bad)) << bad;
  }
}

TEST(NextZoom, StaysWithinTheGrantedRange) {
  struct Case {
    int zoom, direction, highest, expected;
  };
  // The direction picks the neighbouring step, not a fixed amount: 100 goes up to 110, but 175
  // goes to 200 and 250 down to 200. At either end the zoom stays put, a direction of 0 changes
  // nothing, and a grant of 100 leaves no room to move.
  const Case cases[] = {
      {100, 1, 200, 110}, {175, 1, 200, 200}, {200, 1, 200, 200}, {110, -1, 200, 100},
      {100, -1, 200, 100}, {300, 1, 300, 300}, {250, -1, 300, 200}, {150, 0, 300, 150},
      {100, 1, 100, 100},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(next_zoom(c.zoom, c.direction, c.highest), c.expected)
        << c.zoom << " " << c.direction << " " << c.highest;
  }
}

}  // namespace
}  // namespace qv
