// The operating system functions on Windows: environment, folders, paths, files and the
// standard handles.
#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "base/os.h"
#include "platform/windows/os/os_error.h"
#include "platform/windows/os/wide.h"
#include "windows/windows_support.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using test::EnvOverride;
using test::read_bytes;
using test::ScratchFolder;
using test::write_bytes;

// Checks the os functions against what the system itself reports: tests prepare state by another
// route (EnvOverride, the shell, std::filesystem, swapped standard handles), call the function and
// compare exact text or bytes. Each file test works in a ScratchFolder of its own. A failed call
// is recognised by the ending " (os error N)" of its error text, because the words before it come
// from the system; the errors test checks that same form on win::os_error_text directly.
TEST(WindowsEnv, SetUnsetEmptyAndNonAscii) {
  EnvOverride env;
  // Setting nullopt takes the variable away. GetEnvironmentVariableW returns 0 for a missing and
  // for an empty variable alike, so the two checks here must give different answers: nullopt, then
  // "".
  env.set("QV_TEST_VALUE", std::nullopt);
  EXPECT_EQ(os::env("QV_TEST_VALUE"), std::nullopt);
  env.set("QV_TEST_VALUE", "");
  EXPECT_EQ(os::env("QV_TEST_VALUE"), "");
  // The value has UTF-8 sequences of one to four bytes; the last character is a surrogate pair in
  // UTF-16, so both conversions must keep the pair together.
  env.set("QV_TEST_VALUE", "C:\\Donn\u00e9es\\\u4e2d\U0001F600");
  EXPECT_EQ(os::env("QV_TEST_VALUE"), "C:\\Donn\u00e9es\\\u4e2d\U0001F600");
  const std::string long_value(5000, 'x');  // longer than the first buffer
  env.set("QV_TEST_VALUE", long_value);
  EXPECT_EQ(os::env("QV_TEST_VALUE"), long_value);
}

TEST(WindowsFolders, LocalAppDataIsTheKnownFolder) {
  wchar_t* path = nullptr;
  ASSERT_EQ(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &path), S_OK);
  const std::string expected = win::to_utf8(path);
  // The shell allocates the path and leaves freeing it to the caller; expected already holds its
  // own UTF-8 text by now.
  CoTaskMemFree(path);
  EXPECT_EQ(os::local_app_data(), expected);
  // Holds for a profile whose folder is not redirected; on a redirected one this line fails
  // although the comparison above passes.
  EXPECT_TRUE(expected.ends_with("\\AppData\\Local")) << expected;
  EXPECT_EQ(os::machine_data_fallback(), expected);
}

TEST(WindowsPaths, JoinAndParent) {
  EXPECT_EQ(os::join_path("C:\\ProgramData", "Quorvane"), "C:\\ProgramData\\Quorvane");
  // A base that already ends in a separator gets no second one, and a forward slash counts as a
  // separator and stays as written.
  EXPECT_EQ(os::join_path("C:\\", "x"), "C:\\x");
  EXPECT_EQ(os::join_path("C:\\Temp\\", "x"), "C:\\Temp\\x");
  EXPECT_EQ(os::join_path("C:/Temp/", "x"), "C:/Temp/x");
  // With an empty base no separator is put in front: "\x" would mean the root of the current
  // drive, not a relative name.
  EXPECT_EQ(os::join_path("", "x"), "x");

  struct Case {
    const char* path;
    const char* parent;
  };
  // A root is its own parent, so code that walks upwards must stop when the path no longer
  // changes. "C:\config.json" keeps the backslash in its parent, since "C:" alone means the
  // drive's current folder.
  const Case cases[] = {
      {"C:\\ProgramData\\Quorvane\\Exam\\config.json", "C:\\ProgramData\\Quorvane\\Exam"},
      {"C:\\config.json", "C:\\"},
      {"C:\\", "C:\\"},
      {"C:/a/b", "C:/a"},
      {"\\\\server\\share\\x", "\\\\server\\share"},
      {"\\x", "\\"},
      {"config.json", "."},
  };
  for (const Case& c : cases) EXPECT_EQ(os::parent_path(c.path), c.parent) << c.path;
}

TEST(WindowsFiles, ReadFile) {
  ScratchFolder scratch;
  // The explicit length 5 keeps the NUL and the CR LF after it; a plain literal would end at "ab".
  write_bytes(scratch.path() / "a.txt", std::string("ab\0\r\n", 5));
  EXPECT_EQ(os::read_file(scratch / "a.txt", 100), std::string("ab\0\r\n", 5));
  // The limit is inclusive: five bytes pass with 5, and with 4 the result is nullopt, not the
  // first four bytes.
  EXPECT_EQ(os::read_file(scratch / "a.txt", 5), std::string("ab\0\r\n", 5));
  EXPECT_EQ(os::read_file(scratch / "a.txt", 4), std::nullopt);  // larger than allowed
  EXPECT_EQ(os::read_file(scratch / "missing.txt", 100), std::nullopt);
  EXPECT_EQ(os::read_file(scratch.str(), 100), std::nullopt);  // a folder
  write_bytes(scratch.path() / L"\u00e9t\u00e9.txt", "summer");
  EXPECT_EQ(os::read_file(test::utf8(scratch.path() / L"\u00e9t\u00e9.txt"), 100), "summer");
}

TEST(WindowsFiles, CreateFolders) {
  ScratchFolder scratch;
  const std::string nested = test::utf8(scratch.path() / L"a\\b\\\u00e9\\Quorvane\\Exam");
  ASSERT_TRUE(os::create_folders(nested));
  EXPECT_TRUE(fs::is_directory(test::fs_path(nested)));
  EXPECT_TRUE(os::create_folders(nested));  // an existing folder is fine
  EXPECT_TRUE(os::create_folders(scratch / "c/d"));  // forward slashes too

  write_bytes(scratch.path() / "file.txt", "x");
  const auto below_file = os::create_folders(scratch / "file.txt\\sub\\deeper");
  ASSERT_FALSE(below_file);
  EXPECT_TRUE(below_file.error().ends_with(" (os error 267)")) << below_file.error();
  EXPECT_EQ(read_bytes(scratch.path() / "file.txt"), "x");

  // Needs Q: to be unassigned on the test machine. Only the closing bracket is checked, so the
  // error code itself is left open.
  const auto no_drive = os::create_folders("Q:\\nowhere\\at\\all");  // no such drive
  ASSERT_FALSE(no_drive);
  EXPECT_TRUE(no_drive.error().ends_with(")")) << no_drive.error();
}

TEST(WindowsFiles, WriteFlushedAndReplace) {
  ScratchFolder scratch;
  const std::string target = scratch / "config.json";
  const std::string temporary = scratch / "config.tmp";
  ASSERT_TRUE(os::write_file_flushed(temporary, "{\n  \"a\": 1\n}"));
  EXPECT_EQ(read_bytes(test::fs_path(temporary)), "{\n  \"a\": 1\n}");  // no CR added
  // The earlier text has 12 bytes and this one 5; without truncation 7 old bytes would remain
  // after "short".
  ASSERT_TRUE(os::write_file_flushed(temporary, "short"));  // truncates
  EXPECT_EQ(read_bytes(test::fs_path(temporary)), "short");

  write_bytes(test::fs_path(target), "old contents");
  // The target exists already, so this covers replacing, not just renaming to a free name.
  ASSERT_TRUE(os::replace_file(temporary, target));
  EXPECT_EQ(read_bytes(test::fs_path(target)), "short");
  EXPECT_FALSE(fs::exists(test::fs_path(temporary)));

  const auto missing = os::replace_file(scratch / "gone.tmp", target);
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().ends_with(" (os error 2)")) << missing.error();

  fs::create_directory(scratch.path() / "folder.tmp");
  const auto onto_folder = os::write_file_flushed(scratch / "folder.tmp", "x");
  ASSERT_FALSE(onto_folder);
  EXPECT_TRUE(onto_folder.error().ends_with(" (os error 5)")) << onto_folder.error();
}

TEST(WindowsErrors, SystemTextWithTheCode) {
  // Wine words some texts differently from Windows; the form is what counts.
  for (const unsigned long code : {2ul, 3ul, 5ul, 267ul}) {
    const std::string text = win::os_error_text(code);
    const std::string tail = " (os error " + std::to_string(code) + ")";
    ASSERT_TRUE(text.ends_with(tail)) << text;
    // What is left are the system's own words. FormatMessage texts usually end in CR LF, which
    // would tear the code off onto a line of its own.
    const std::string description = text.substr(0, text.size() - tail.size());
    EXPECT_FALSE(description.empty());
    EXPECT_EQ(description.find_first_of("\r\n"), std::string::npos) << text;
  }
  // 0xDEAD is 57005 in decimal. Only the ending is checked, so a code the system has no text for
  // still shows its number.
  EXPECT_TRUE(win::os_error_text(0xDEADu).ends_with(" (os error 57005)"));
}

TEST(WindowsStdHandles, WrittenExactlyAndDroppedWhenAbsent) {
  {
    test::HandleCapture capture;
    os::write_stdout("Quorvane Exam 1.0.0\n");
    os::write_stderr("caf\u00e9\n");
    EXPECT_EQ(capture.out(), "Quorvane Exam 1.0.0\n");  // LF stays LF
    EXPECT_EQ(capture.err(), "caf\u00e9\n");
  }
  // GetStdHandle can give either value when there is nothing to write to, so both must be taken as
  // absent.
  for (const HANDLE absent : {HANDLE(nullptr), INVALID_HANDLE_VALUE}) {
    test::StdHandleOverride out(STD_OUTPUT_HANDLE, absent);
    test::StdHandleOverride err(STD_ERROR_HANDLE, absent);
    os::write_stdout("dropped\n");  // no crash, no error
    os::write_stderr("dropped\n");
  }
}

}  // namespace
}  // namespace qv
