// The command line on Windows: output through the standard handles, the configuration run
// into the machine folder, and the exit codes.
#include <gtest/gtest.h>

#include <filesystem>

#include "config/files.h"
#include "main/cli.h"
#include "windows/windows_support.h"

namespace qv {
namespace {

using Args = std::vector<std::string>;

struct Outcome {
  int code = -1;
  std::string out, err;
};

Outcome run(const Args& arguments) {
  // A stub launcher: its first function only returns a text and its second does nothing, so no
  // window can open.
  const KioskLauncher no_kiosk{[] { return std::string("no kiosk in this test"); },
                               [](std::string_view) {}};
  // The capture has to begin before run_main and be read before this function returns.
  test::HandleCapture capture;
  const int code = run_main(arguments, no_kiosk);
  return {code, capture.out(), capture.err()};
}

TEST(WindowsCommandLine, VersionQuery) {
  // --version wins over --configure: the run succeeds although --school and --pin are missing.
  const Outcome outcome = run({"--configure", "--version"});
  EXPECT_EQ(outcome.code, 0);
  EXPECT_EQ(outcome.out, "Quorvane Exam 1.0.0\n");
  EXPECT_EQ(outcome.err, "");
}

TEST(WindowsCommandLine, VersionQueryWithoutHandles) {
  // Covers both forms of a missing handle, null and INVALID_HANDLE_VALUE. With nowhere to write,
  // the exit codes are all that can be checked: 0 for the version, 2 for the missing --school.
  test::StdHandleOverride out(STD_OUTPUT_HANDLE, nullptr);
  test::StdHandleOverride err(STD_ERROR_HANDLE, INVALID_HANDLE_VALUE);
  const KioskLauncher no_kiosk{[] { return std::string(); }, [](std::string_view) {}};
  EXPECT_EQ(run_main({"--version"}, no_kiosk), 0);
  EXPECT_EQ(run_main({"--configure", "--pin", "1234"}, no_kiosk), 2);
}

TEST(WindowsCommandLine, ConfigurationRunStoresInTheMachineFolder) {
  test::ScratchFolder scratch;
  // Keeps the run out of the real machine folder. Declared after `scratch`, it is destroyed first,
  // so the variable is restored before the folder is removed.
  test::EnvOverride env("ProgramData", scratch.str());
  // The blanks and the capital are deliberate: " Kings " must become "kings" both in the address
  // and in the stored file.
  const Outcome outcome = run({"--configure", "--school", " Kings ", "--pin", "1234"});
  EXPECT_EQ(outcome.code, 0);
  EXPECT_EQ(outcome.out, "This computer now opens https://kings.quorvane.school\n");
  EXPECT_EQ(outcome.err, "");
  const auto stored = load_config(scratch / "Quorvane\\Exam");
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->school, "kings");
}

TEST(WindowsCommandLine, Failures) {
  test::ScratchFolder scratch;
  test::write_bytes(scratch.path() / "file.txt", "x");
  // The machine folder's parent is a regular file here, so no folder can be made below it and
  // saving must fail.
  test::EnvOverride env("ProgramData", scratch / "file.txt");
  const Outcome usage = run({"--configure", "--pin", "1234"});
  EXPECT_EQ(usage.code, 2);
  EXPECT_EQ(usage.err,
            "usage: QuorvaneExam --configure --school <code or address> --pin <4-12 digits>\n"
            "                    [--portal-key <key> | --portal-key-file <path>]\n"
            "                    [--sign-in <host>]... [--language <spelling language, such as en-GB>]\n");
  // Complete options with an unacceptable value give 1, not the 2 of a usage error; the message is
  // about the address, not about saving.
  const Outcome refused = run({"--configure", "--school", "kings_college", "--pin", "1234"});
  EXPECT_EQ(refused.code, 1);
  EXPECT_EQ(refused.err, "That doesn't look like a school code or web address.\n");
  const Outcome unsaved = run({"--configure", "--school", "kings", "--pin", "1234"});
  EXPECT_EQ(unsaved.code, 1);
  // Only the start and the end of the message are compared; the system's wording between them is
  // left open.
  EXPECT_TRUE(unsaved.err.starts_with("Could not save to " + (scratch / "file.txt") +
                                      "\\Quorvane\\Exam\\config.json: "))
      << unsaved.err;
  EXPECT_TRUE(unsaved.err.ends_with(" (os error 267)\n")) << unsaved.err;
  EXPECT_EQ(unsaved.out, "");
}

}  // namespace
}  // namespace qv
