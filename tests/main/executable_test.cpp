// Black-box runs of the built program: its output, exit code and the files it leaves, with
// the data folders pointed at scratch folders.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include "config/files.h"
#include "config/pin.h"
#include "config/school.h"
#include "config/utf8.h"
#include "support/scratch.h"

extern char** environ;

namespace qv {
namespace {

namespace fs = std::filesystem;
using test::read_bytes;
using test::ScratchFolder;
using test::write_bytes;
using Args = std::vector<std::string>;

const std::string usage =
    "usage: QuorvaneExam --configure --school <code or address> --pin <4-12 digits>\n";

enum class Output { file, closed, broken_pipe };

struct Outcome {
  int code = -1;
  std::string out, err;
};

class Executable : public testing::Test {
 protected:
  Executable() {
    write_bytes(scratch.path() / "file.txt", "a regular file");
    program_data = scratch / "ProgramData";
    home = scratch / "home";
    xdg = scratch / "xdg";
  }

  std::string machine_folder() const { return program_data + "/Quorvane/Exam"; }
  std::string user_folder() const { return xdg + "/Quorvane/Exam"; }

  // Runs the program with only our variables in its environment (no display, so an
  // ordinary run cannot open a window), and gives up after a minute.
  Outcome run(const Args& arguments, Output stdout_kind = Output::file) {
    std::vector<std::string> env{"ProgramData=" + program_data, "HOME=" + home,
                                 "XDG_DATA_HOME=" + xdg, "TMPDIR=" + scratch.str()};
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string_view entry(*e);
      if (entry.starts_with("ASAN_") || entry.starts_with("UBSAN_") ||
          entry.starts_with("LSAN_") || entry.starts_with("PATH=")) {
        env.emplace_back(entry);
      }
    }
    Args argv_text{QV_EXECUTABLE};
    argv_text.insert(argv_text.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv, envp;
    for (auto& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    const std::string out_path = scratch / "stdout.txt", err_path = scratch / "stderr.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int pipe_fds[2] = {-1, -1};
    if (stdout_kind == Output::file) {
      posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                       0644);
    } else if (stdout_kind == Output::closed) {
      posix_spawn_file_actions_addclose(&actions, 1);
    } else {
      EXPECT_EQ(::pipe2(pipe_fds, O_CLOEXEC), 0);
      ::close(pipe_fds[0]);  // nobody will ever read
      posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
    }
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, QV_EXECUTABLE, &actions, nullptr, argv.data(),
                                      envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (pipe_fds[1] >= 0) ::close(pipe_fds[1]);
    EXPECT_EQ(spawned, 0) << std::strerror(spawned);
    if (spawned != 0) return {};

    Outcome outcome;
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    for (;;) {
      const pid_t done = ::waitpid(pid, &status, WNOHANG);
      if (done == pid) break;
      if (std::chrono::steady_clock::now() > deadline) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        ADD_FAILURE() << "the program did not end within a minute";
        return outcome;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    outcome.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    outcome.out = read_bytes(out_path).value_or("");
    outcome.err = read_bytes(err_path).value_or("");
    return outcome;
  }

  bool nothing_stored() const {
    return !fs::exists(machine_folder() + "/config.json") &&
           !fs::exists(machine_folder() + "/config.tmp") &&
           !fs::exists(user_folder() + "/config.json") && !fs::exists(user_folder() + "/state.json");
  }

  ScratchFolder scratch;
  std::string program_data, home, xdg;
};

TEST_F(Executable, VersionQuery) {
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
  EXPECT_EQ(read_bytes(machine_folder() + "/config.json"), config_json(*stored));
  EXPECT_FALSE(fs::exists(machine_folder() + "/config.tmp"));
  EXPECT_FALSE(fs::exists(user_folder()));
  EXPECT_FALSE(fs::exists(home));
}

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

TEST_F(Executable, FirstSchoolValueCounts) {
  const Outcome outcome = run({"--configure", "--school", "a.example.org", "--pin", "1234",
                               "--school", "b.example.org"});
  EXPECT_EQ(outcome.code, 0);
  EXPECT_EQ(outcome.out, "This computer now opens https://a.example.org\n");
}

TEST_F(Executable, ReplacesTheMachineRecordWholeAndLeavesTheStateAlone) {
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
  EXPECT_EQ(outcome.err, "Could not save to " + program_data +
                             "/Quorvane/Exam/config.json: Not a directory (os error 20)\n");
  EXPECT_FALSE(fs::exists(user_folder()));
}

TEST_F(Executable, IllFormedArgumentsReachTheFileAsReplacementCharacters) {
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
  for (const Output kind : {Output::closed, Output::broken_pipe}) {
    EXPECT_EQ(run({"--version"}, kind).code, 0);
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
    EXPECT_NE(outcome.err.find("Quorvane Exam could not start."), std::string::npos)
        << outcome.err;
    EXPECT_TRUE(nothing_stored());
  }
}

}  // namespace
}  // namespace qv
