// The installer's custom action: the command line it starts the program with reads back, by
// the system's own rules, as exactly the arguments it was given; and the packing of its data.
#include <windows.h>

#include <shellapi.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "command_line.h"

namespace {

// Sends arguments and data fields through the custom action's helpers and back, expecting exactly
// what went in. read_back splits a finished line with CommandLineToArgvW, copies the strings and
// frees the system's block; it is the measure for command_line, while quote_argument is compared
// literally. pack_fields is checked through unpack_fields, which must also refuse malformed text.
std::vector<std::wstring> read_back(const std::wstring& line) {
  int count = 0;
  wchar_t** arguments = CommandLineToArgvW(line.c_str(), &count);
  std::vector<std::wstring> read(arguments, arguments + count);
  LocalFree(arguments);
  return read;
}

TEST(SetupCommandLine, EachArgumentReadsBackAsItself) {
  const std::wstring program = L"C:\\Program Files\\Quorvane\\Exam\\QuorvaneExam.exe";
  const std::vector<std::wstring> cases{
      L"kings",
      L"",
      L" Kings ",
      L"kings\" --pin \"0000",
      L"kings\\",
      L"kings\\\\",
      L"a b\\",
      L"a\\\"b",
      L"\\\\\"",
      L"\"",
      L"tab\there",
      L"line\nbreak",
      L"https://exams.example.org:8443/login",
      L"Kïngs ΣΑΣ",
  };
  for (const auto& value : cases) {
    // The value stands between other options so that a quoting slip shows: unescaped, kings" --pin
    // "0000 would add a second --pin.
    const std::vector<std::wstring> arguments{L"--configure", L"--school", value, L"--pin", L"4821"};
    std::vector<std::wstring> expected{program};
    expected.insert(expected.end(), arguments.begin(), arguments.end());
    EXPECT_EQ(read_back(command_line(program, arguments)), expected)
        << "value: " << std::string(value.begin(), value.end());
  }
}

TEST(SetupCommandLine, PlainArgumentsAreLeftUnquoted) {
  EXPECT_EQ(quote_argument(L"--configure"), L"--configure");
  EXPECT_EQ(quote_argument(L"a\\b"), L"a\\b");
  EXPECT_EQ(quote_argument(L""), L"\"\"");
  // A backslash before the closing quote is doubled, or it would escape that quote; the one inside
  // a\b stays single.
  EXPECT_EQ(quote_argument(L"a b\\"), L"\"a b\\\\\"");
}

TEST(SetupCommandLine, FieldsUnpackAsPacked) {
  // An empty list must stay distinct from one empty field, and contents that look like packed data
  // must return as plain text.
  const std::vector<std::vector<std::wstring>> cases{
      {},
      {L""},
      {L"C:\\Program Files\\Quorvane\\Exam\\QuorvaneExam.exe", L"--configure", L"--school",
       L"12:kings", L"--pin", L"4821"},
      {L"", L":", L"3:abc", L"0:"},
  };
  for (const auto& fields : cases) {
    EXPECT_EQ(unpack_fields(pack_fields(fields)), fields);
  }
}

TEST(SetupCommandLine, MalformedDataIsRefused) {
  // For example, "3:ab" promises three characters but has two, and "2:ab1" leaves a stray 1 after
  // a complete field.
  for (const std::wstring packed : {L"x", L"3:ab", L":", L"5", L"2:ab1", L"-1:a", L"1234567890:a"}) {
    EXPECT_FALSE(unpack_fields(packed).has_value()) << std::string(packed.begin(), packed.end());
  }
}

TEST(SetupCommandLine, ListPropertyItems) {
  using Items = std::vector<std::wstring>;
  EXPECT_EQ(list_items(L""), Items{});
  EXPECT_EQ(list_items(L" ,; \t"), Items{});
  EXPECT_EQ(list_items(L"login.example.org"), Items{L"login.example.org"});
  // Commas, semicolons and white space separate items, and runs of them make no empty ones; colons
  // and slashes stay inside an item.
  EXPECT_EQ(list_items(L" login.example.org, https://mfa.example.net:8443/x;a.example.org\tb "),
            (Items{L"login.example.org", L"https://mfa.example.net:8443/x", L"a.example.org", L"b"}));
}

}  // namespace
