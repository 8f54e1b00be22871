// White_Space trimming and the full lower-case mapping through the system's functions. The
// expected texts are those of the full Unicode mapping (as ICU gives it on Linux).
#include <gtest/gtest.h>

#include "base/os.h"

namespace qv {
namespace {

// Runs tables of named cases through os::trim_white_space and os::to_lower and compares the UTF-8
// results exactly, naming the case on a mismatch. Trimming follows Unicode's White_Space property
// and touches the two ends only. Lower-casing can change a text's length and depends on the
// neighbours of a capital sigma, which is why that letter appears in so many surroundings.
TEST(WindowsText, TrimWhiteSpace) {
  struct Case {
    const char* name;
    std::string text, trimmed;
  };
  // Being invisible is not enough: U+200B and U+FEFF lack the property and stay. NBSP is the bytes
  // C2 A0, so a lone C2 at the end is no white space.
  const Case cases[] = {
      {"empty", "", ""},
      {"only white space", " \t\r\n\v\f", ""},
      {"ASCII around", "  kings \n", "kings"},
      {"inner kept", " a b ", "a b"},
      {"NEL and NBSP", "\u0085\u00A0kings\u00A0\u0085", "kings"},
      {"ideographic and thin spaces", "\u3000\u2009kings\u202F\u205F", "kings"},
      {"line and paragraph separators", "\u2028kings\u2029", "kings"},
      {"ogham space mark", "\u1680kings\u1680", "kings"},
      {"zero width space is not white space", "\u200Bkings\u200B", "\u200Bkings\u200B"},
      {"BOM is not white space", "\uFEFFkings", "\uFEFFkings"},
      {"invalid bytes stop the trim", " \xFF kings \xC2", "\xFF kings \xC2"},
      {"NBSP cut short stays", "kings\xC2", "kings\xC2"},
  };
  for (const Case& c : cases) EXPECT_EQ(os::trim_white_space(c.text), c.trimmed) << c.name;
  // Every White_Space code point, and nothing next to them.
  const std::string all =
      "\t\n\v\f\r \u0085\u00A0\u1680\u2000\u2001\u2002\u2003\u2004\u2005\u2006\u2007\u2008"
      "\u2009\u200A\u2028\u2029\u202F\u205F\u3000";
  // The list has 25 code points. The x shows that both ends are trimmed; the next check, without
  // it, has the whole text consumed.
  EXPECT_EQ(os::trim_white_space(all + "x" + all), "x");
  EXPECT_EQ(os::trim_white_space(all), "");
}

TEST(WindowsText, LowerCase) {
  struct Case {
    const char* name;
    std::string text, lower;
  };
  // A capital sigma becomes final U+03C2 when a cased letter comes before it and none after,
  // looking past characters such as apostrophes, colons, accents and soft hyphens; otherwise it
  // becomes U+03C3. In "ΑΣ'Α" the apostrophe is skipped and a letter follows, so the sigma is not
  // final; in "1Σ" the digit is not cased. The literal with \xFF is split because B would be read
  // as another hex digit.
  const Case cases[] = {
      {"ASCII", "KINGS", "kings"},
      {"Kelvin sign", "\u212Aings", "kings"},
      {"capital I with dot above becomes i and a combining dot", "\u0130STANBUL",
       "i\u0307stanbul"},
      {"I and a combining dot", "I\u0307", "i\u0307"},
      {"sigma alone", "\u03A3", "\u03C3"},
      {"final sigma", "\u039F\u0394\u039F\u03A3", "\u03BF\u03B4\u03BF\u03C2"},
      {"final sigma in two words", "\u039F\u0394\u039F\u03A3 \u039F\u0394\u039F\u03A3",
       "\u03BF\u03B4\u03BF\u03C2 \u03BF\u03B4\u03BF\u03C2"},
      {"initial sigma", "\u03A3\u0391", "\u03C3\u03B1"},
      {"inner sigma", "\u0391\u03A3\u0391", "\u03B1\u03C3\u03B1"},
      {"sigma before a full stop", "\u0391\u03A3.", "\u03B1\u03C2."},
      {"apostrophe is skipped", "\u0391\u03A3'\u0391", "\u03B1\u03C3'\u03B1"},
      {"combining accent before", "\u0391\u0301\u03A3", "\u03B1\u0301\u03C2"},
      {"combining accent after", "\u0391\u03A3\u0301", "\u03B1\u03C2\u0301"},
      {"after a Latin letter", "A\u03A3", "a\u03C2"},
      {"after a digit", "1\u03A3", "1\u03C3"},
      {"before a supplementary letter", "\u0391\u03A3\U00010400",
       "\u03B1\u03C3\U00010428"},
      {"soft hyphen after", "\u0391\u03A3\u00AD", "\u03B1\u03C2\u00AD"},
      {"soft hyphen between", "\u0391\u00AD\u03A3", "\u03B1\u00AD\u03C2"},
      {"colon between", "\u0391:\u03A3", "\u03B1:\u03C2"},
      {"after a title-case letter", "\u01C5\u03A3", "\u01C6\u03C2"},
      {"modifier letter is skipped", "\u0391\u02B0\u03A3", "\u03B1\u02B0\u03C2"},
      {"feminine ordinal is cased", "\u00AA\u03A3", "\u00AA\u03C2"},
      {"capital sharp s", "\u1E9E", "\u00DF"},
      {"Deseret", "\U00010400", "\U00010428"},
      {"full-width", "\uFF21", "\uFF41"},
      {"turned A", "\u2C6F", "\u0250"},
      {"accented", "\u00C9COLE", "\u00E9cole"},
      {"address", "HTTPS://Kings.Example.ORG/\u0391\u03A3", "https://kings.example.org/\u03B1\u03C2"},
      {"invalid bytes become U+FFFD", "a\xFF" "B", "a\uFFFDb"},
      {"empty", "", ""},
  };
  // Lengths differ both ways: U+0130 grows from two bytes to three, the Kelvin sign shrinks from
  // three to one.
  for (const Case& c : cases) EXPECT_EQ(os::to_lower(c.text), c.lower) << c.name;
}

}  // namespace
}  // namespace qv
