// The data folders and the stored files on Windows: backslash paths, the saves through the
// temporary file, and the failure texts with the system's error numbers.
#include <gtest/gtest.h>

#include <filesystem>

#include "base/os.h"
#include "config/files.h"
#include "config/folders.h"
#include "config/pin.h"
#include "config/school.h"
#include "config/setup.h"
#include "windows/windows_support.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using test::EnvOverride;
using test::fs_path;
using test::read_bytes;
using test::ScratchFolder;
using test::write_bytes;

// Dynamic globals in one file are initialised in order of definition, so salt has to stand above
// sample, whose digest is computed from it. With both fixed, every test compares against the same
// configuration.
const std::string salt = "00112233445566778899aabbccddeeff";
const Config sample{"kings", "https://kings.example.org", salt, pin_digest(salt, "1234")};

TEST(WindowsFolders, MachineAndUserFolders) {
  // Taken before ProgramData is changed, as the expected fallback for the cases below.
  const std::string local = os::local_app_data();
  EnvOverride env("ProgramData", "D:\\Shared Data");
  EXPECT_EQ(machine_dir(), "D:\\Shared Data\\Quorvane\\Exam");
  // A value that already ends in a backslash must not get a second one: "E:\" gives
  // "E:\Quorvane\Exam".
  env.set("ProgramData", "E:\\");
  EXPECT_EQ(machine_dir(), "E:\\Quorvane\\Exam");
  // Unset and empty are treated alike: both fall back to the local application data folder, where
  // the machine and user folders become the same path.
  env.set("ProgramData", std::nullopt);
  EXPECT_EQ(machine_dir(), local + "\\Quorvane\\Exam");
  env.set("ProgramData", "");
  EXPECT_EQ(machine_dir(), local + "\\Quorvane\\Exam");
  EXPECT_EQ(user_dir(), local + "\\Quorvane\\Exam");
}

TEST(WindowsSave, CreatesTheFoldersAndWritesTheExactText) {
  ScratchFolder scratch;
  // None of these folders exists yet, so the save has to create the whole chain itself.
  const std::string folder = scratch / "ProgramData\\Quorvane\\Exam";
  ASSERT_TRUE(save_config(folder, sample));
  EXPECT_EQ(read_bytes(fs_path(folder + "\\config.json")), config_json(sample));
  // The text ends at the closing brace, with no newline after it.
  EXPECT_TRUE(read_bytes(fs_path(folder + "\\config.json"))->ends_with("\n}"));
  EXPECT_FALSE(fs::exists(fs_path(folder + "\\config.tmp")));
  EXPECT_EQ(load_config(folder), sample);

  Config other = sample;
  // A letter outside ASCII has to survive both the write and the read back.
  other.school = "\u00e9cole";
  ASSERT_TRUE(save_config(folder, other));  // replaces the file whole
  EXPECT_EQ(load_config(folder), other);

  const State state{"https://kings.example.org/student/tests/7", {"7", "8"}};
  // The result of this save is not looked at; the load on the next line shows whether the state
  // arrived.
  save_state(folder, state);
  EXPECT_EQ(load_state(folder), state);
  EXPECT_FALSE(fs::exists(fs_path(folder + "\\state.tmp")));
}

TEST(WindowsSave, FolderBelowARegularFileNamesTheTarget) {
  ScratchFolder scratch;
  write_bytes(scratch.path() / "file.txt", "x");
  // A path that runs through a regular file can never become a folder, whatever rights the user
  // has, so the failure is repeatable.
  const std::string folder = scratch / "file.txt\\Quorvane\\Exam";
  const auto saved = save_config(folder, sample);
  ASSERT_FALSE(saved);
  // The message names config.json, the file the caller wanted, and not the temporary file or the
  // folder that failed.
  const std::string prefix = "Could not save to " + folder + "\\config.json: ";
  EXPECT_TRUE(saved.error().starts_with(prefix)) << saved.error();
  // 267 is ERROR_DIRECTORY.
  EXPECT_TRUE(saved.error().ends_with(" (os error 267)")) << saved.error();
  EXPECT_EQ(read_bytes(scratch.path() / "file.txt"), "x");
}

TEST(WindowsSave, BlockedTemporaryFileLeavesTheEarlierFile) {
  ScratchFolder scratch;
  ASSERT_TRUE(save_config(scratch.str(), sample));
  // A directory under the temporary name cannot be opened as a file for writing, which gives error
  // 5, access denied. The save stops before the rename, so the earlier config.json stays whole.
  fs::create_directory(scratch.path() / "config.tmp");
  Config other = sample;
  other.school = "other";
  const auto saved = save_config(scratch.str(), other);
  ASSERT_FALSE(saved);
  EXPECT_TRUE(saved.error().starts_with("Could not save to " + (scratch / "config.json") + ": "))
      << saved.error();
  EXPECT_TRUE(saved.error().ends_with(" (os error 5)")) << saved.error();
  EXPECT_EQ(load_config(scratch.str()), sample);
}

TEST(WindowsSave, FailedRenameKeepsTheTemporaryFile) {
  ScratchFolder scratch;
  // A directory with something in it cannot be replaced by a rename, while config.tmp beside it
  // can still be written. So only the last step fails.
  fs::create_directories(scratch.path() / "config.json" / "inside");
  const auto saved = save_config(scratch.str(), sample);
  ASSERT_FALSE(saved);
  EXPECT_TRUE(saved.error().starts_with("Could not save to " + (scratch / "config.json") + ": "))
      << saved.error();
  // Just the closing bracket is checked here, leaving the error number open.
  EXPECT_TRUE(saved.error().ends_with(")")) << saved.error();
  EXPECT_EQ(read_bytes(scratch.path() / "config.tmp"), config_json(sample));
}

TEST(WindowsSave, SetupFallsBackToTheUserFolder) {
  ScratchFolder scratch;
  write_bytes(scratch.path() / "file.txt", "x");
  const std::string machine = scratch / "file.txt\\machine";
  const std::string user = scratch / "user\\Quorvane\\Exam";
  ASSERT_TRUE(store_config(machine, user, sample));
  EXPECT_EQ(load_config(user), sample);

  const std::string also_blocked = scratch / "file.txt\\user";
  // With both folders blocked, the error reported is that of the second attempt, the user folder.
  const auto stored = store_config(machine, also_blocked, sample);
  ASSERT_FALSE(stored);
  EXPECT_TRUE(stored.error().starts_with("Could not save to " + also_blocked + "\\config.json: "))
      << stored.error();
}

TEST(WindowsSetup, SchoolTextTrimmedAndLowerCasedBySystem) {
  // U+3000 and U+00A0 are spaces outside ASCII, and U+212A, the Kelvin sign, lower-cases to a
  // plain "k". Trimming or lower-casing ASCII alone would not arrive at "kings".
  const auto config = new_config("\u3000\u212AINGS\u00A0", "1234", "1234");
  ASSERT_TRUE(config) << config.error();
  EXPECT_EQ(config->school, "kings");
  EXPECT_EQ(config->portal, "https://kings." + std::string(default_portal_domain()));
  // U+0130 lower-cases to "i" and a combining dot, which no school code holds.
  const auto dotted = new_config("\u0130STANBUL", "1234", "1234");
  ASSERT_FALSE(dotted);
  EXPECT_EQ(dotted.error(), "That doesn't look like a school code or web address.");
}

}  // namespace
}  // namespace qv
