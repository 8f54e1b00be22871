// Black-box runs of the built program: its output, exit code and the files it leaves, with
// the data folders pointed at scratch folders.
#include <gtest/gtest.h>

#include <filesystem>

#include "config/files.h"
#include "config/pin.h"
#include "config/school.h"
#include "config/utf8.h"
#include "support/scratch.h"
#include "support/spawn.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using test::read_bytes;
using test::ScratchFolder;
using test::write_bytes;
using Args = std::vector<std::string>;

// Compared whole with the standard error text, so a changed space, line break or word in the
// program's usage message needs the same change here.
const std::string usage =
    "usage: QuorvaneExam --configure --school <code or address> --pin <4-12 digits>\n"
    "                    [--portal-key <key> | --portal-key-file <path>]\n"
    "                    [--sign-in <host>]... [--language <spelling language, such as en-GB>]\n";

using Outcome = test::SpawnOutcome;

// The fixture gives each test its own scratch folder and names three folders inside it that the
// program will take for the machine and user locations. Naming them does not create them, so a
// test can still check that a run left a folder out entirely.
class Executable : public testing::Test {
 protected:
  Executable() {
    // A regular file where a folder would be needed: a path below it cannot be created, which
    // gives the unwritable machine folder its cause.
    write_bytes(scratch.path() / "file.txt", "a regular file");
    program_data = scratch / "ProgramData";
    home = scratch / "home";
    xdg = scratch / "xdg";
  }

  // Built from program_data at each call, as is the environment in run(). A test that reassigns
  // program_data before running therefore moves both the program's folder and the place that is
  // checked.
  std::string machine_folder() const { return program_data + "/Quorvane/Exam"; }
  std::string user_folder() const { return xdg + "/Quorvane/Exam"; }

  // Runs the program with only our variables in its environment (no display, so an
  // ordinary run cannot open a window), and gives up after a minute.
  Outcome run(const Args& arguments, test::Stream stdout_kind = test::Stream::capture) {
    std::vector<std::string> env{"ProgramData=" + program_data, "HOME=" + home,
                                 "XDG_DATA_HOME=" + xdg, "TMPDIR=" + scratch.str()};
    // Sanitizer settings and PATH are carried over from the test's own environment, so an
    // instrumented build keeps the options the test run was started with.
    for (std::string& kept : test::environment_of({"ASAN_", "UBSAN_", "LSAN_", "PATH="})) {
      env.push_back(std::move(kept));
    }
    const Outcome outcome = test::spawn_and_wait(
        {.program = QV_EXECUTABLE, .arguments = arguments, .environment = env,
         .out = stdout_kind, .limit = std::chrono::minutes(1)});
    // The ASSERT macros need a function that returns void, so problems here are recorded with
    // EXPECT and the outcome still goes back to the test.
    EXPECT_EQ(outcome.failure, "");
    // One cause is reported per run: a timeout skips the check for a normal exit, and a failed
    // start was already recorded above.
    if (outcome.timed_out) {
      ADD_FAILURE() << "the program did not end within a minute";
    } else if (outcome.failure.empty()) {
      EXPECT_TRUE(outcome.exited) << "ended by signal " << outcome.signal;
    }
    return outcome;
  }

  // Covers the temporary file as well as the record, so a run that stops halfway through saving
  // counts as having stored something.
  bool nothing_stored() const {
    return !fs::exists(machine_folder() + "/config.json") &&
           !fs::exists(machine_folder() + "/config.tmp") &&
           !fs::exists(user_folder() + "/config.json") && !fs::exists(user_folder() + "/state.json");
  }

  ScratchFolder scratch;
  std::string program_data, home, xdg;
};

TEST_F(Executable, VersionQuery) {
  // The second set is a complete, valid configuration, so it shows that the version query wins and
  // nothing is saved.
  for (const Args& arguments : {Args{"--version"},
                                Args{"--configure", "--school", "kings", "--pin", "1234",
                                     "--version"}}) {
    const Outcome outcome = run(arguments);
    EXPECT_EQ(outcome.code, 0);
    EXPECT_EQ(outcome.out, "Quorvane Exam 1.0.0\n");
    EXPECT_EQ(outcome.err, "");
    EXPECT_TRUE(nothing_stored());
  }
}

TEST_F(Executable, ConfigurationRunStoresTheRecordInTheMachineFolder) {
  const Outcome outcome = run({"--configure", "--school", "  Kings ", "--pin", "1234"});
  const std::string portal = "https://kings." + std::string(default_portal_domain());
  EXPECT_EQ(outcome.code, 0);
  EXPECT_EQ(outcome.out, "This computer now opens " + portal + "\n");
  EXPECT_EQ(outcome.err, "");

  const auto stored = load_config(machine_folder());
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->school, "kings");
  EXPECT_EQ(stored->portal, portal);
  EXPECT_TRUE(verify_pin(*stored, "1234"));
  // Serializing the loaded record again must give the same bytes, so the file holds exactly what
  // config_json writes and nothing more.
  EXPECT_EQ(read_bytes(machine_folder() + "/config.json"), config_json(*stored));
  EXPECT_FALSE(fs::exists(machine_folder() + "/config.tmp"));
  // A successful configuration touches the machine folder alone; even creating an empty user
  // folder would fail here.
  EXPECT_FALSE(fs::exists(user_folder()));
  EXPECT_FALSE(fs::exists(home));
}

// The options come in another order here, with --configure last. The printed portal loses the port
// 443, the path and the query, while the stored school text keeps them in lower case.
TEST_F(Executable, ConfigurationRunPrintsThePortalNotTheTypedText) {
  const Outcome outcome = run(
      {"--pin", "987654", "--school", "HTTPS://Exams.Example.org:443/Login?x=1", "--configure"});
  EXPECT_EQ(outcome.code, 0);
  EXPECT_EQ(outcome.out, "This computer now opens https://exams.example.org\n");
  const auto stored = load_config(machine_folder());
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->school, "https://exams.example.org:443/login?x=1");
  EXPECT_TRUE(verify_pin(*stored, "987654"));
}

// A repeated option is neither an error nor an override: a.example.org stays and b.example.org is
// ignored.
TEST_F(Executable, FirstSchoolValueCounts) {
  const Outcome outcome = run({"--configure", "--school", "a.example.org", "--pin", "1234",
                               "--school", "b.example.org"});
  EXPECT_EQ(outcome.code, 0);
  EXPECT_EQ(outcome.out, "This computer now opens https://a.example.org\n");
}

TEST_F(Executable, ReplacesTheMachineRecordWholeAndLeavesTheStateAlone) {
  // The "extra" member is there to be lost. If the program merged into the old record instead of
  // replacing it, the byte comparison below would fail.
  const std::string old_config =
      R"({"school":"old","portal":"https://old.example.org","pin_salt":"s","pin_hash":"h",)"
      R"("extra":[1,2]})";
  const std::string state = "{\"last_url\":\"https://old.example.org/x\",\"held\":[\"1\"]}";
  write_bytes(machine_folder() + "/config.json", old_config);
  write_bytes(user_folder() + "/state.json", state);
  write_bytes(user_folder() + "/config.json", old_config);

  const Outcome outcome = run({"--configure", "--school", "kings", "--pin", "1234"});
  EXPECT_EQ(outcome.code, 0);
  const auto stored = load_config(machine_folder());
  ASSERT_TRUE(stored);
  EXPECT_EQ(read_bytes(machine_folder() + "/config.json"), config_json(*stored));
  EXPECT_EQ(read_bytes(user_folder() + "/state.json"), state);
  EXPECT_EQ(read_bytes(user_folder() + "/config.json"), old_config);
}

// Code 2 with the usage text is for an option that is absent or stands last with no value after
// it; values that are given but refused end with code 1.
TEST_F(Executable, UsageWithoutASchoolOrPin) {
  const Args cases[] = {
      {"--configure"},
      {"--configure", "--pin", "1234"},
      {"--configure", "--school", "kings"},
      {"--configure", "--pin", "1234", "--school"},
      {"--school", "kings", "--configure", "--pin"},
  };
  for (const Args& arguments : cases) {
    const Outcome outcome = run(arguments);
    EXPECT_EQ(outcome.code, 2);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, usage);
    EXPECT_TRUE(nothing_stored());
  }
}

TEST_F(Executable, RefusedSetups) {
  struct Case {
    Args arguments;
    std::string err;
  };
  // In the first case --school takes "--pin" as its value, yet 1234 is still found as the PIN: the
  // answer is the school message, not the usage text. An empty school also counts as given and has
  // its own message. The \xff cases show that a bad byte is not dropped to make the value pass.
  const Case cases[] = {
      {{"--configure", "--school", "--pin", "1234"},
       "That doesn't look like a school code or web address.\n"},
      {{"--configure", "--school", "http://exams.example.org", "--pin", "1234"},
       "Use the school's https:// address.\n"},
      {{"--configure", "--school", "", "--pin", "1234"},
       "Enter your school's code or web address.\n"},
      {{"--configure", "--school", "kings", "--pin", "12a4"}, "The PIN must be 4 to 12 digits.\n"},
      {{"--configure", "--school", "kings\xff", "--pin", "1234"},
       "That doesn't look like a school code or web address.\n"},
      {{"--configure", "--school", "kings", "--pin", "1234\xff"},
       "The PIN must be 4 to 12 digits.\n"},
  };
  for (const Case& c : cases) {
    const Outcome outcome = run(c.arguments);
    EXPECT_EQ(outcome.code, 1);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, c.err);
    EXPECT_TRUE(nothing_stored());
  }
}

TEST_F(Executable, UnwritableMachineFolderFailsEvenThoughTheUserFolderIsFine) {
  program_data = scratch / "file.txt/ProgramData";  // below a regular file: stops root too
  const Outcome outcome = run({"--configure", "--school", "kings", "--pin", "1234"});
  EXPECT_EQ(outcome.code, 1);
  EXPECT_EQ(outcome.out, "");
  // The text names the full path of the record and the system's ENOTDIR error, which is number 20.
  EXPECT_EQ(outcome.err, "Could not save to " + program_data +
                             "/Quorvane/Exam/config.json: Not a directory (os error 20)\n");
  // There is no falling back to the user folder when the machine folder fails.
  EXPECT_FALSE(fs::exists(user_folder()));
}

TEST_F(Executable, IllFormedArgumentsReachTheFileAsReplacementCharacters) {
  // The literal is split after \xfe because a hex escape takes in every hex digit that follows,
  // and the C, a and f of "Caf" are hex digits. The bytes \xff, \xfe and the cut-off \xc3 become
  // one U+FFFD each.
  const Outcome outcome = run(
      {"--configure", "--school", "https://Exams.Example.org/\xff\xfe" "Caf\xc3", "--pin", "1234"});
  EXPECT_EQ(outcome.code, 0);
  EXPECT_EQ(outcome.out, "This computer now opens https://exams.example.org\n");
  const auto text = read_bytes(machine_folder() + "/config.json");
  ASSERT_TRUE(text);
  EXPECT_TRUE(is_valid_utf8(*text));
  const auto stored = load_config(machine_folder());
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->school, "https://exams.example.org/\uFFFD\uFFFDcaf\uFFFD");
}

TEST_F(Executable, MissingOrBrokenStandardOutputChangesNothing) {
  // Writing to a broken pipe raises SIGPIPE, which by default ends a process; run() would then
  // report the signal. The record must be saved even when the confirmation cannot be printed.
  for (const test::Stream kind : {test::Stream::closed, test::Stream::broken_pipe}) {
    EXPECT_EQ(run({"--version"}, kind).code, 0);
    // Removes the record of the previous round, so each kind of output has to produce its own.
    fs::remove_all(program_data);
    const Outcome outcome = run({"--configure", "--school", "kings", "--pin", "1234"}, kind);
    EXPECT_EQ(outcome.code, 0);
    EXPECT_EQ(outcome.err, "");
    const auto stored = load_config(machine_folder());
    ASSERT_TRUE(stored);
    EXPECT_EQ(read_bytes(machine_folder() + "/config.json"), config_json(*stored));
  }
}

TEST_F(Executable, OrdinaryRunIgnoresTheSetupOptions) {
  // No display here, so the kiosk cannot start: the failure text and code 1. Nothing is
  // configured from the options.
  const Args cases[] = {
      {"--school", "kings", "--pin", "1234"},
      {"--Configure", "--school", "kings", "--pin", "1234"},
      {"--configure=yes", "--school", "kings", "--pin", "1234"},
  };
  for (const Args& arguments : cases) {
    const Outcome outcome = run(arguments);
    EXPECT_EQ(outcome.code, 1);
    EXPECT_EQ(outcome.out, "");
    // Searched for rather than compared whole, so other text on standard error does not fail the
    // test.
    EXPECT_NE(outcome.err.find("Quorvane Exam could not start."), std::string::npos)
        << outcome.err;
    EXPECT_TRUE(nothing_stored());
  }
}

}  // namespace
}  // namespace qv
