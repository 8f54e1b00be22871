// Hostile things in place of config.json and state.json that only a POSIX system offers
// (links, a pipe, a device), and the program itself started with damaged files.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "config/files.h"
#include "support/scratch.h"
#include "support/spawn.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using test::read_bytes;
using test::ScratchFolder;
using test::write_bytes;

// Something that is not a regular file, put where a data file is looked for.
struct Oddity {
  const char* name;
  void (*make)(const ScratchFolder& scratch, const std::string& path);
};

const Oddity oddities[] = {
    {"a folder",
     [](const ScratchFolder&, const std::string& path) { fs::create_directory(path); }},
    {"a link to a folder",
     [](const ScratchFolder& s, const std::string& path) {
       fs::create_directory(s / "folder");
       fs::create_directory_symlink(s / "folder", path);
     }},
    {"a link to a link to a folder",
     [](const ScratchFolder& s, const std::string& path) {
       fs::create_directory(s / "folder");
       fs::create_directory_symlink(s / "folder", s / "link");
       fs::create_symlink(s / "link", path);
     }},
    {"a dangling link",
     [](const ScratchFolder& s, const std::string& path) { fs::create_symlink(s / "gone", path); }},
    {"a link to itself",
     [](const ScratchFolder&, const std::string& path) { fs::create_symlink(path, path); }},
    {"a named pipe with no writer",
     [](const ScratchFolder&, const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0); }},
    {"a link to an endless device",
     [](const ScratchFolder&, const std::string& path) { fs::create_symlink("/dev/zero", path); }},
    {"a link to a device that blocks",
     [](const ScratchFolder&, const std::string& path) { fs::create_symlink("/dev/tty", path); }},
};

TEST(DamagedFiles, NotARegularFile) {
  for (const Oddity& oddity : oddities) {
    ScratchFolder for_config;
    oddity.make(for_config, for_config / "config.json");
    EXPECT_EQ(load_config(for_config.str()), std::nullopt) << oddity.name;
    ScratchFolder for_state;
    oddity.make(for_state, for_state / "state.json");
    EXPECT_EQ(load_state(for_state.str()), State{}) << oddity.name;
  }
}

TEST(DamagedFiles, ALinkToAValidFileIsFollowed) {
  // Links themselves are fine: only what they lead to counts.
  ScratchFolder scratch;
  const State state{"https://kings.example.org/", {"1"}};
  write_bytes(scratch / "elsewhere.json", state_json(state));
  fs::create_symlink(scratch / "elsewhere.json", scratch / "state.json");
  EXPECT_EQ(load_state(scratch.str()), state);
}

// Runs the program with the arguments and this process's environment changed by
// `environment`; kills it after `limit` (then it counts as not exited).
test::SpawnOutcome run_program(const std::vector<std::string>& arguments,
                               const std::vector<std::string>& environment,
                               std::chrono::seconds limit) {
  const test::SpawnOutcome outcome = test::spawn_and_wait(
      {.program = QV_EXECUTABLE, .arguments = arguments,
       .environment = test::environment_with(environment), .out = test::Stream::null,
       .err = test::Stream::inherit, .limit = limit});
  if (!outcome.failure.empty()) ADD_FAILURE() << outcome.failure;
  return outcome;
}

// A machine folder and a user folder whose files are damaged.
struct DamagedFolders {
  ScratchFolder scratch;
  std::string machine = scratch / "machine/Quorvane/Exam";
  std::string user = scratch / "user/Quorvane/Exam";
  std::vector<std::string> environment{"ProgramData=" + (scratch / "machine"),
                                       "XDG_DATA_HOME=" + (scratch / "user"),
                                       "HOME=" + scratch.str()};
};

TEST(DamagedFiles, TheProgramConfiguresOverADamagedFile) {
  const std::string damaged[] = {"", "\xEF\xBB\xBF{}", std::string(100'000, '['),
                                 "{\"school\":\"a\",\"school\":\"b\"}", std::string("{\0}", 3)};
  for (const std::string& text : damaged) {
    DamagedFolders folders;
    write_bytes(folders.machine + "/config.json", text);
    const test::SpawnOutcome outcome = run_program({"--configure", "--school", "kings", "--pin", "1234"},
                                        folders.environment, std::chrono::seconds(30));
    EXPECT_TRUE(outcome.exited) << "signal " << outcome.signal;
    EXPECT_EQ(outcome.code, 0);
    const auto saved = read_bytes(folders.machine + "/config.json");
    ASSERT_TRUE(saved);
    const auto config = load_config(folders.machine);
    ASSERT_TRUE(config);
    EXPECT_EQ(config->school, "kings");
  }
}

TEST(DamagedFiles, AnOrdinaryRunWithDamagedFilesEndsWithoutACrash) {
  // Without a display the kiosk cannot open its window: the run must end with the start-up
  // failure (exit code 1) after reading the damaged files, never by a signal.
  DamagedFolders folders;
  write_bytes(folders.machine + "/config.json", std::string(100'000, '['));
  fs::create_directories(folders.user);
  fs::create_directory_symlink(folders.scratch.path(), folders.user + "/config.json");
  write_bytes(folders.user + "/state.json", "\xEF\xBB\xBF{\"held\":[\"1\"]}");
  std::vector<std::string> environment = folders.environment;
  environment.push_back("DISPLAY=");
  environment.push_back("WAYLAND_DISPLAY=");
  const test::SpawnOutcome outcome = run_program({}, environment, std::chrono::seconds(60));
  EXPECT_TRUE(outcome.exited) << "signal " << outcome.signal;
  EXPECT_EQ(outcome.code, 1);
  // Nothing was written over the damaged files.
  EXPECT_EQ(read_bytes(folders.user + "/state.json"), "\xEF\xBB\xBF{\"held\":[\"1\"]}");
}

}  // namespace
}  // namespace qv
