/*
 * Checks the command line from the reading of single flags up to whole runs of the program.
 * run_main either prints the version, writes a configuration or starts the kiosk through the
 * launcher it is given, and returns the exit code. The tests replace the launcher with one that
 * only records, capture both output streams, and point ProgramData at a scratch folder wherever a
 * run might write, so that the stored file can be read back or its absence checked.
 */
#include "main/cli.h"

#include <gtest/gtest.h>

#include "config/files.h"
#include "support/capture.h"
#include "support/scratch.h"

namespace qv {
namespace {

using Args = std::vector<std::string>;

// A flag matches only as a whole argument with its exact spelling, and its value is whatever
// argument comes next, even an empty one or one that looks like a flag. If the first occurrence
// has nothing after it, there is no value.
TEST(FlagValue, Table) {
  struct Case {
    Args arguments;
    std::optional<std::string> value;
  };
  const Case cases[] = {
      {{"--school", "kings"}, "kings"},
      {{"--configure", "--school", "kings", "--pin", "1"}, "kings"},
      {{"--school", "a", "--school", "b"}, "a"},   // only the first occurrence counts
      {{"--school", "--pin", "1234"}, "--pin"},    // a value that looks like an option
      {{"--school", ""}, ""},
      {{"--school"}, std::nullopt},                // the flag is last
      {{"--pin", "1", "--school"}, std::nullopt},  // the first occurrence is last
      {{}, std::nullopt},
      {{"--School", "kings"}, std::nullopt},
      {{"--school=kings"}, std::nullopt},
      {{"-school", "kings"}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(flag_value(c.arguments, "--school"), c.value);
}

TEST(FlagValues, Table) {
  struct Case {
    Args arguments;
    std::optional<Args> values;
  };
  // An empty list means the flag was not given, while nullopt means an occurrence lacks its value,
  // even if earlier ones had theirs. Each value is consumed with its flag: in the row with three
  // flags in a row, the second is the value of the first, and the third then takes "c".
  const Case cases[] = {
      {{}, Args{}},
      {{"--configure", "--school", "kings"}, Args{}},
      {{"--sign-in", "a.example.org"}, Args{"a.example.org"}},
      {{"--sign-in", "a", "--pin", "1", "--sign-in", "b"}, Args{"a", "b"}},
      {{"--sign-in", "--sign-in", "--sign-in", "c"}, Args{"--sign-in", "c"}},  // a value is a value
      {{"--sign-in", ""}, Args{""}},
      {{"--sign-in", "a", "--sign-in"}, std::nullopt},  // an occurrence is last
      {{"--sign-in=a"}, Args{}},
  };
  for (const Case& c : cases) EXPECT_EQ(flag_values(c.arguments, "--sign-in"), c.values);
}

TEST(StartupFailureText, Layout) {
  EXPECT_EQ(startup_failure_text("WebView2: no runtime"),
            "Quorvane Exam could not start.\n\nWebView2: no runtime\n\nIf this says WebView2, "
            "install the Microsoft Edge WebView2 Runtime and try again.");
}

struct Outcome {
  // No run in these tests is expected to give -1, so an outcome that was never filled in cannot
  // pass for a real exit code.
  int code = -1;
  std::string out, err;
};

// Runs with standard output and error captured; checks are made after they are back.
Outcome run(const Args& arguments, const KioskLauncher& launcher) {
  // The returned texts are read while the capture is still alive; it ends when this function
  // returns, so the checks in the tests print to the real output again.
  test::OutputCapture capture;
  const int code = run_main(arguments, launcher);
  return {code, capture.out(), capture.err()};
}

// A launcher that records what the ordinary run did.
struct FakeKiosk {
  int runs = 0;
  std::vector<std::string> shown;
  // Both functions hold a pointer to this object, so it has to outlive the run. The first counts
  // the start and gives back an error text, which makes each ordinary run a failed one; the second
  // keeps what would have been shown to the user.
  KioskLauncher launcher() {
    return KioskLauncher{[this] {
                           ++runs;
                           return std::string("no window");
                         },
                         [this](std::string_view text) { shown.emplace_back(text); }};
  }
};

TEST(RunMain, OrdinaryRuns) {
  // Near misses of the real flags: other case, a value joined with "=", short forms, or no dashes.
  // None of them may be taken for the flag, so each starts the kiosk once, and the launcher's
  // error text leads to exit code 1.
  const Args cases[] = {
      {},
      {"--school", "kings", "--pin", "1234"},  // without --configure
      {"--Configure", "--school", "kings", "--pin", "1234"},
      {"--configure=1", "--school", "kings", "--pin", "1234"},
      {"-c", "--school", "kings", "--pin", "1234"},
      {"--VERSION"},
      {"--version=1"},
      {"-v"},
      {"version"},
  };
  for (const Args& arguments : cases) {
    FakeKiosk kiosk;
    const Outcome outcome = run(arguments, kiosk.launcher());
    EXPECT_EQ(outcome.code, 1);
    EXPECT_EQ(kiosk.runs, 1);
    EXPECT_EQ(kiosk.shown, std::vector<std::string>{startup_failure_text("no window")});
    EXPECT_EQ(outcome.out, "");
  }
}

TEST(RunMain, VersionQueryWinsOverEverything) {
  const Args cases[] = {
      {"--version"},
      {"--configure", "--school", "kings", "--pin", "1234", "--version"},
      {"x", "--version", "--configure"},
  };
  for (const Args& arguments : cases) {
    test::ScratchFolder scratch;
    // A configuration written by mistake would land in the scratch folder, where the last check of
    // the loop looks for it.
    test::EnvOverride env("ProgramData", scratch.str());
    FakeKiosk kiosk;
    const Outcome outcome = run(arguments, kiosk.launcher());
    EXPECT_EQ(outcome.code, 0);
    EXPECT_EQ(outcome.out, "Quorvane Exam 1.0.0\n");
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(kiosk.runs, 0);
    EXPECT_FALSE(std::filesystem::exists(scratch.path() / "Quorvane"));
  }
}

TEST(RunMain, ConfigurationRun) {
  test::ScratchFolder scratch;
  test::EnvOverride env("ProgramData", scratch.str());
  FakeKiosk kiosk;
  const Outcome outcome =
      run({"--configure", "--pin", "1234", "--school", "Exams.Example.org/x"}, kiosk.launcher());
  EXPECT_EQ(outcome.code, 0);
  EXPECT_EQ(outcome.out, "This computer now opens https://exams.example.org\n");
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(kiosk.runs, 0);
  const auto stored = load_config(scratch / "Quorvane/Exam");
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->portal, "https://exams.example.org");
  EXPECT_EQ(stored->language, "");  // the default spelling language
}

TEST(RunMain, ConfigurationRunKeepsTheSpellingLanguage) {
  test::ScratchFolder scratch;
  test::EnvOverride env("ProgramData", scratch.str());
  FakeKiosk kiosk;
  const Outcome outcome = run(
      {"--configure", "--school", "kings", "--pin", "1234", "--language", "cy-GB"}, kiosk.launcher());
  EXPECT_EQ(outcome.code, 0);
  const auto stored = load_config(scratch / "Quorvane/Exam");
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->language, "cy-GB");
}

TEST(RunMain, ConfigurationRunWithAPortalKey) {
  // 33 characters long, just above the lower limit of 32.
  const std::string key = "correct-horse-battery-staple-2026";
  test::ScratchFolder scratch;
  test::EnvOverride env("ProgramData", scratch.str());
  // The blank line, the indent and the line ending around the key are not part of it; the stored
  // key has to equal the bare one.
  test::write_bytes(scratch / "key.txt", "\n  " + key + "\r\n");
  const struct {
    Args key_flags;
  } cases[] = {{{"--portal-key", key}}, {{"--portal-key-file", scratch / "key.txt"}}};
  // Both ways of giving the key write to the same folder. The run after the loop therefore
  // replaces a file that has a key, which shows that an old key is not carried over.
  for (const auto& c : cases) {
    Args arguments = {"--configure", "--school", "kings.example.org", "--pin", "1234"};
    arguments.insert(arguments.end(), c.key_flags.begin(), c.key_flags.end());
    FakeKiosk kiosk;
    const Outcome outcome = run(arguments, kiosk.launcher());
    EXPECT_EQ(outcome.code, 0);
    EXPECT_EQ(outcome.out, "This computer now opens https://kings.example.org\n");
    EXPECT_EQ(outcome.err, "");
    const auto stored = load_config(scratch / "Quorvane/Exam");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->portal_key, key);
  }
  // Without a key flag the file has no key member, as before.
  FakeKiosk kiosk;
  EXPECT_EQ(run({"--configure", "--school", "kings.example.org", "--pin", "1234"},
                kiosk.launcher()).code, 0);
  const auto stored = load_config(scratch / "Quorvane/Exam");
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->portal_key, std::nullopt);
  // If the file cannot be read, the fallback text contains the very word searched for, so the
  // check fails instead of passing on an empty text.
  EXPECT_EQ(test::read_bytes(scratch / "Quorvane/Exam/config.json").value_or("portal_key")
                .find("portal_key"),
            std::string::npos);
}

TEST(RunMain, ConfigurationRunWithSignInHosts) {
  test::ScratchFolder scratch;
  test::EnvOverride env("ProgramData", scratch.str());
  FakeKiosk kiosk;
  // Each sign-in host is cut down to its origin like the school's address, and the order given is
  // kept. Plain http is accepted here for localhost; the failure cases below refuse it for another
  // host.
  const Outcome outcome =
      run({"--configure", "--school", "kings.example.org", "--sign-in", "Login.Example.net/authorize",
           "--pin", "1234", "--sign-in", "http://localhost:4000"},
          kiosk.launcher());
  EXPECT_EQ(outcome.code, 0);
  EXPECT_EQ(outcome.out,
            "This computer now opens https://kings.example.org\n"
            "It signs in through https://login.example.net, http://localhost:4000\n");
  EXPECT_EQ(outcome.err, "");
  const auto stored = load_config(scratch / "Quorvane/Exam");
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->sign_in, (Args{"https://login.example.net", "http://localhost:4000"}));

  // The whole configuration is written: a run without --sign-in sets none.
  ASSERT_EQ(run({"--configure", "--school", "kings.example.org", "--pin", "1234"}, kiosk.launcher()).code, 0);
  const auto again = load_config(scratch / "Quorvane/Exam");
  ASSERT_TRUE(again);
  EXPECT_EQ(again->sign_in, Args{});
}

// Exit code 2 stands for a flag without its value, a missing required flag or a malformed language
// tag; code 1 stands for the other values that are refused. Whatever the reason, the run prints
// nothing to standard output, does not start the kiosk and leaves no folder behind.
TEST(RunMain, ConfigurationRunFailures) {
  const std::string usage =
      "usage: QuorvaneExam --configure --school <code or address> --pin <4-12 digits>\n"
      "                    [--portal-key <key> | --portal-key-file <path>]\n"
      "                    [--sign-in <host>]... [--language <spelling language, such as en-GB>]\n";
  const std::string key_rule =
      "The portal key must be 32 to 256 characters: letters, digits and punctuation, no spaces.\n";
  const Args good = {"--configure", "--school", "kings", "--pin", "1234"};
  // Appends to a command line that would succeed by itself, so the added flags are the only cause
  // of the failure.
  const auto with = [&](Args more) {
    Args all = good;
    all.insert(all.end(), more.begin(), more.end());
    return all;
  };
  const std::string bad_language = "The language must be a language tag such as en-GB, cy-GB or fr.\n";
  struct Case {
    Args arguments;
    int code;
    std::string err;
  };
  // Where several values are wrong, the order of the checks decides the message: a blank school is
  // reported before a PIN that is too short. In the row with "--school" directly before "--pin",
  // the school is the text "--pin" while the PIN is still found as 1234, so the address is
  // refused, not the usage. The key made of two halves has 33 characters, enough in length, so
  // only its space is at fault. The host given twice is compared after both spellings have become
  // the same origin.
  const Case cases[] = {
      {{"--configure"}, 2, usage},
      {{"--configure", "--pin", "1234"}, 2, usage},
      {{"--configure", "--pin", "1234", "--school"}, 2, usage},
      {{"--school", "kings", "--configure", "--pin"}, 2, usage},
      {{"--configure", "--school", "--pin", "1234"}, 1,
       "That doesn't look like a school code or web address.\n"},
      {{"--configure", "--school", "http://exams.example.org", "--pin", "1234"}, 1,
       "Use the school's https:// address.\n"},
      {{"--configure", "--school", " ", "--pin", "12"}, 1,
       "Enter your school's code or web address.\n"},
      {{"--configure", "--school", "kings", "--pin", " 1234"}, 1,
       "The PIN must be 4 to 12 digits.\n"},
      {with({"--portal-key"}), 2, usage},
      {with({"--portal-key-file"}), 2, usage},
      {with({"--portal-key", std::string(31, 'k')}), 1, key_rule},
      {with({"--portal-key", std::string(16, 'k') + " " + std::string(16, 'k')}), 1, key_rule},
      {with({"--portal-key", std::string(32, 'k'), "--portal-key-file", "/nowhere"}), 1,
       "Give --portal-key or --portal-key-file, not both.\n"},
      {with({"--portal-key-file", "/nowhere/key.txt"}), 1,
       "Could not read the portal key file /nowhere/key.txt.\n"},
      // The PIN is checked first: a bad key is not reported while the PIN is wrong.
      {{"--configure", "--school", "kings", "--pin", "12", "--portal-key", "short"}, 1,
       "The PIN must be 4 to 12 digits.\n"},
      {{"--configure", "--school", "kings", "--pin", "1234", "--sign-in"}, 2, usage},
      {{"--configure", "--school", "kings", "--pin", "1234", "--sign-in", "http://login.example.org"}, 1,
       "Use the sign-in host's https:// address: http://login.example.org\n"},
      {{"--configure", "--school", "kings", "--pin", "1234", "--sign-in", "a.example.org", "--sign-in",
        "https://a.example.org/"},
       1, "The sign-in host https://a.example.org is given twice.\n"},
      {{"--configure", "--school", "kings", "--pin", "1234", "--sign-in", "not a host"}, 1,
       "That doesn't look like a sign-in host's web address: not a host\n"},
      // The school's message comes first.
      {{"--configure", "--school", "http://kings.example.org", "--pin", "1234", "--sign-in", "x"}, 1,
       "Use the school's https:// address.\n"},
      {{"--configure", "--school", "kings", "--pin", "1234", "--language", "en_GB"}, 2, bad_language},
      {{"--configure", "--school", "kings", "--pin", "1234", "--language", "../en"}, 2, bad_language},
      {{"--configure", "--school", "kings", "--pin", "1234", "--language", ""}, 2, bad_language},
      {{"--configure", "--school", "kings", "--pin", "1234", "--language"}, 2, usage},
  };
  for (const Case& c : cases) {
    test::ScratchFolder scratch;
    test::EnvOverride env("ProgramData", scratch.str());
    FakeKiosk kiosk;
    const Outcome outcome = run(c.arguments, kiosk.launcher());
    EXPECT_EQ(outcome.code, c.code);
    EXPECT_EQ(outcome.err, c.err);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(kiosk.runs, 0);
    // Checked for each case, so a value refused late, such as a sign-in host, may not leave a
    // partly written configuration either.
    EXPECT_FALSE(std::filesystem::exists(scratch.path() / "Quorvane"));
  }
}

}  // namespace
}  // namespace qv
