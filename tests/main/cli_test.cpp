#include "main/cli.h"

#include <gtest/gtest.h>

#include "config/files.h"
#include "support/capture.h"
#include "support/scratch.h"

namespace qv {
namespace {

using Args = std::vector<std::string>;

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

TEST(StartupFailureText, Layout) {
  EXPECT_EQ(startup_failure_text("WebView2: no runtime"),
            "Quorvane Exam could not start.\n\nWebView2: no runtime\n\nIf this says WebView2, "
            "install the Microsoft Edge WebView2 Runtime and try again.");
}

struct Outcome {
  int code = -1;
  std::string out, err;
};

// Runs with standard output and error captured; checks are made after they are back.
Outcome run(const Args& arguments, const KioskLauncher& launcher) {
  test::OutputCapture capture;
  const int code = run_main(arguments, launcher);
  return {code, capture.out(), capture.err()};
}

// A launcher that records what the ordinary run did.
struct FakeKiosk {
  int runs = 0;
  std::vector<std::string> shown;
  KioskLauncher launcher() {
    return KioskLauncher{[this] {
                           ++runs;
                           return std::string("no window");
                         },
                         [this](std::string_view text) { shown.emplace_back(text); }};
  }
};

TEST(RunMain, OrdinaryRuns) {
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

TEST(RunMain, ConfigurationRunFailures) {
  const std::string usage =
      "usage: QuorvaneExam --configure --school <code or address> --pin <4-12 digits>"
      " [--language <spelling language, such as en-GB>]\n";
  const std::string bad_language = "The language must be a language tag such as en-GB, cy-GB or fr.\n";
  struct Case {
    Args arguments;
    int code;
    std::string err;
  };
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
      {{"--configure", "--school", "kings", "--pin", "1234", "--language", "en_GB"}, 2, bad_language},
      {{"--configure", "--school", "kings", "--pin", "1234", "--language", "../en"}, 2, bad_language},
      {{"--configure", "--school", "kings", "--pin", "1234", "--language", ""}, 2, bad_language},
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
    EXPECT_FALSE(std::filesystem::exists(scratch.path() / "Quorvane"));
  }
}

}  // namespace
}  // namespace qv
