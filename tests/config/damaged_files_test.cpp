// Damaged and hostile config.json and state.json files: each counts as missing (no
// configuration) or as the default state, without a crash, a stack overflow or a huge read.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>

#include "config/files.h"
#include "support/scratch.h"

namespace qv {
namespace {

using test::ScratchFolder;
using test::write_bytes;

// Both samples must stand above `files`, which is built from them: objects at namespace scope in
// one source file are initialised in the order they are defined.
const Config sample_config{"kings", "https://kings.example.org",
                           "00112233445566778899aabbccddeeff", std::string(64, 'a')};
// The identifiers are texts, and "0042" shows it: as a number it would lose its leading zeros. The
// table below replaces this exact pair of entries.
const State sample_state{"https://kings.example.org/student/tests/12", {"12", "0042"}};

// Both files, each as the program writes it.
struct File {
  // Also the name under which the text is stored, so it has to be the one the loader looks for.
  const char* name;
  std::string valid;
  // The first member's key and its text value, where damage is put.
  std::string first_key;
  // Must match the written file character for character, since it is searched for with its quotes.
  // It also needs at least three characters, because damage is inserted after the third.
  std::string first_text;
};

// The order matters to ValidFilesLoad, which takes the configuration from index 0 and the state
// from index 1.
const File files[] = {
    {"config.json", config_json(sample_config), "school", "kings"},
    {"state.json", state_json(sample_state), "last_url",
     "https://kings.example.org/student/tests/12"},
};

// Whether the damaged text, stored as the file, counts as missing / the default state.
void expect_refused(const File& file, const std::string& text, std::string_view damage) {
  ScratchFolder scratch;
  write_bytes(scratch / file.name, text);
  // The loaders report refusal differently: no value for the configuration, a default State for
  // the state. The sample state differs from the default, so a damaged file that was accepted with
  // its values would be noticed.
  if (std::string_view(file.name) == "config.json") {
    EXPECT_EQ(load_config(scratch.str()), std::nullopt) << file.name << ": " << damage;
  } else {
    EXPECT_EQ(load_state(scratch.str()), State{}) << file.name << ": " << damage;
  }
}

// Changes the first occurrence only. When the text is not found the test is marked as failed and
// the input comes back unchanged, so a change in the file layout cannot quietly turn a damage case
// into a test of a valid file.
std::string replaced(std::string text, std::string_view what, std::string_view with) {
  const std::size_t at = text.find(what);
  if (at == std::string::npos) ADD_FAILURE() << "no " << what << " in " << text;
  return at == std::string::npos ? text : text.replace(at, what.size(), with);
}

TEST(DamagedFiles, ValidFilesLoad) {
  // The base of every damage below: as written, both files load.
  ScratchFolder scratch;
  write_bytes(scratch / "config.json", files[0].valid);
  write_bytes(scratch / "state.json", files[1].valid);
  EXPECT_EQ(load_config(scratch.str()), sample_config);
  EXPECT_EQ(load_state(scratch.str()), sample_state);
}

TEST(DamagedFiles, TruncatedAtEveryByte) {
  for (const File& file : files) {
    // The full length is left out, as that file is valid. The longest cut lacks only the closing
    // brace, so this relies on the writer putting nothing after it: with a line break at the end,
    // the last cut would still be a whole object.
    for (std::size_t length = 0; length < file.valid.size(); ++length) {
      expect_refused(file, file.valid.substr(0, length),
                     "truncated to " + std::to_string(length) + " bytes");
    }
  }
}

TEST(DamagedFiles, Table) {
  constexpr std::size_t deep = 100'000;
  // Never closed, so it is malformed as well as deep. The balanced text below is well formed, and
  // is refused because an array stands where an object or a text is required.
  const std::string opened(deep, '[');
  const std::string nested = opened + std::string(deep, ']');
  struct Damage {
    const char* name;
    std::function<std::string(const File&)> make;
    const char* only_in = nullptr;  // one of the files, or both
  };
  // Puts the bytes inside the text after its third character: "kings" becomes "kin", the bytes,
  // then "gs". The inner lambda takes its own copy because it is stored in the table and runs
  // after this call has returned.
  const auto in_first_text = [](std::string bytes) {
    return [bytes](const File& f) {
      return replaced(f.valid, '"' + f.first_text + '"',
                      '"' + f.first_text.substr(0, 3) + bytes + f.first_text.substr(3) + '"');
    };
  };
  // The quotes are replaced along with the text, so a value of 12 gives a bare number and not the
  // text "12".
  const auto first_value = [](std::string value) {
    return [value](const File& f) { return replaced(f.valid, '"' + f.first_text + '"', value); };
  };
  // The rows are functions of the file, so one row damages both. The last one holds 100 << 20,
  // that is 104,857,600, extra bytes inside an otherwise valid text, so only its size is wrong.
  const Damage damages[] = {
      {"empty", [](const File&) { return std::string(); }},
      {"white space only", [](const File&) { return std::string(" \r\n\t"); }},
      {"byte-order mark", [](const File& f) { return "\xEF\xBB\xBF" + f.valid; }},
      {"UTF-16 byte-order mark", [](const File& f) { return "\xFF\xFE" + f.valid; }},
      {"lone continuation byte", in_first_text("\x80")},
      {"overlong slash", in_first_text("\xC0\xAF")},
      {"encoded surrogate", in_first_text("\xED\xA0\x80")},
      {"code point beyond U+10FFFF", in_first_text("\xF4\x90\x80\x80")},
      {"five-byte form", in_first_text("\xF8\x88\x80\x80\x80")},
      {"sequence cut short", in_first_text("\xE2\x82")},
      {"Latin-1 text", in_first_text("\xE9")},
      {"NUL byte in a text", in_first_text(std::string(1, '\0'))},
      {"NUL byte before the object", [](const File& f) { return std::string(1, '\0') + f.valid; }},
      {"NUL byte after the object", [](const File& f) { return f.valid + std::string(1, '\0'); }},
      {"first member twice",
       [](const File& f) {
         // The first "{\n" is the opening of the file, so the extra member comes before the real
         // one. Its value is a valid text; the repeated key alone must cause the refusal.
         return replaced(f.valid, "{\n", "{\n  \"" + f.first_key + "\": \"again\",\n");
       }},
      {"first member a number", first_value("12")},
      {"first member an object", first_value("{}")},
      {"first member an array of texts", first_value("[\"a\"]")},
      {"first member true", first_value("true")},
      {"held a text",
       [](const File& f) { return replaced(f.valid, "[\n    \"12\",\n    \"0042\"\n  ]", "\"12\""); },
       "state.json"},
      {"held with a number",
       [](const File& f) { return replaced(f.valid, "\"0042\"", "42"); }, "state.json"},
      {"held with null",
       [](const File& f) { return replaced(f.valid, "\"0042\"", "null"); }, "state.json"},
      {"held with an array",
       [](const File& f) { return replaced(f.valid, "\"0042\"", "[\"0042\"]"); }, "state.json"},
      {"100 000 nested arrays as the file", [&](const File&) { return nested; }},
      {"100 000 arrays opened, never closed", [&](const File&) { return opened; }},
      {"100 000 nested arrays as a member",
       [&](const File& f) { return replaced(f.valid, '"' + f.first_text + '"', nested); }},
      {"100 000 nested arrays in a member, never closed",
       [&](const File& f) { return "{\"" + f.first_key + "\": " + opened; }},
      {"100 000 nested objects in a member, never closed",
       [&](const File&) {
         // With the loop this opens 100,001 objects and closes none.
         std::string text = "{\"x\":";
         for (std::size_t i = 0; i < deep; ++i) text += "{\"x\":";
         return text;
       }},
      {"100 MB in one text", in_first_text(std::string(100u << 20, 'x'))},
  };
  for (const File& file : files) {
    for (const Damage& damage : damages) {
      // Skips the rows about "held" for the configuration, which has no such member; `replaced`
      // would report a failure there. The string_view compares the characters, where two plain
      // pointers would compare addresses.
      if (damage.only_in != nullptr && std::string_view(damage.only_in) != file.name) continue;
      expect_refused(file, damage.make(file), damage.name);
    }
  }
}

}  // namespace
}  // namespace qv
