/*
 * Pins down how the configuration and the state are turned into JSON, saved and read back. The
 * writer tests compare whole texts, so a change in spacing, member order or escaping shows up. The
 * saving tests work in scratch folders and follow the route of a write: the text goes to a .tmp
 * file beside the target, which is then renamed over it, and each test blocks one of these steps.
 * The loading tests feed in hand-written files and expect either the exact values or the fallback,
 * which is no configuration or a default State.
 */
#include "config/files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "support/scratch.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using test::read_bytes;
using test::ScratchFolder;
using test::write_bytes;

// Belongs together with sample_text below: the two describe the same configuration, and a changed
// value has to be changed in both.
const Config sample{"kings", "https://kings.example.org", "00112233445566778899aabbccddeeff",
                    "74f418d8a42859843d0c6e86f12036abf48642b4bb1f77b68510ae4248bd972d"};

// Ends in a line break and a brace with nothing after them. Several tests cut off these two
// characters and append ",\n" with a further member and a new ending, so another ending here would
// break them.
const std::string sample_text =
    "{\n"
    "  \"school\": \"kings\",\n"
    "  \"portal\": \"https://kings.example.org\",\n"
    "  \"pin_salt\": \"00112233445566778899aabbccddeeff\",\n"
    "  \"pin_hash\": \"74f418d8a42859843d0c6e86f12036abf48642b4bb1f77b68510ae4248bd972d\"\n"
    "}";

// ---- the writer ----------------------------------------------------------------------------

TEST(ConfigJson, ExactLayout) { EXPECT_EQ(config_json(sample), sample_text); }

// An unset key leaves no trace in the file, so the earlier exact layout still holds for a
// configuration without one.
TEST(ConfigJson, PortalKeyLastAndOnlyWhenSet) {
  Config config = sample;
  config.portal_key = "correct-horse-battery-staple-2026";
  const std::string with_key =
      sample_text.substr(0, sample_text.size() - 2) +
      ",\n  \"portal_key\": \"correct-horse-battery-staple-2026\"\n}";
  // Writing and reading are checked against the same fixed text, so an error made alike in both
  // directions cannot cancel itself out.
  EXPECT_EQ(config_json(config), with_key);
  EXPECT_EQ(parse_config(with_key), config);
  EXPECT_EQ(parse_config(sample_text), sample);  // a file from before the key reads as before
  // A key that breaks the rule was not written by a setup: the file counts as damaged.
  for (const std::string bad : {"\"short\"", "\"\"", "null", "1"}) {
    EXPECT_EQ(parse_config(sample_text.substr(0, sample_text.size() - 2) +
                           ",\n  \"portal_key\": " + bad + "\n}"),
              std::nullopt)
        << bad;
  }
}

// The list follows the four fixed members, one host to a line in the order given. The second host
// shows that plain http is accepted for localhost; the damaged files further down show it refused
// for another host.
TEST(ConfigJson, SignInHostsOnlyWhenSet) {
  Config config = sample;
  config.sign_in = {"https://login.example.org", "http://localhost:4000"};
  EXPECT_EQ(config_json(config),
            sample_text.substr(0, sample_text.size() - 2) +
                ",\n"
                "  \"sign_in\": [\n"
                "    \"https://login.example.org\",\n"
                "    \"http://localhost:4000\"\n"
                "  ]\n"
                "}");
  EXPECT_EQ(parse_config(config_json(config)), config);
}

TEST(ConfigJson, Escapes) {
  Config config = sample;
  config.school = "a\"b\\c/\b\f\n\r\t\x01\x1f\x7f \u00e9\u4e2d\U0001F600";
  // The length is given because a std::string made from the bare literal would end at the NUL,
  // leaving only "x".
  config.portal = std::string("x\0y", 3);
  EXPECT_EQ(config_json(config),
            "{\n"
            "  \"school\": \"a\\\"b\\\\c/\\b\\f\\n\\r\\t\\u0001\\u001f\x7f \u00e9\u4e2d\U0001F600\",\n"
            "  \"portal\": \"x\\u0000y\",\n"
            "  \"pin_salt\": \"00112233445566778899aabbccddeeff\",\n"
            "  \"pin_hash\": \"74f418d8a42859843d0c6e86f12036abf48642b4bb1f77b68510ae4248bd972d\"\n"
            "}");
}

TEST(ConfigJson, IllFormedTextIsWrittenAsReplacementCharacters) {
  Config config = sample;
  // The literal is split because a hex escape takes in every hex digit after it, and "b" is one.
  // The lone 0xff gives one replacement character, and the unfinished sequence e2 82 gives one as
  // well, not one for each byte.
  config.school = "a\xff" "b\xe2\x82";
  EXPECT_NE(config_json(config).find("\"a\uFFFDb\uFFFD\""), std::string::npos);
}

// last_url and held are there even when empty, as null and as [] on one line. The members after
// them appear only when they have something to say.
TEST(StateJson, ExactLayouts) {
  EXPECT_EQ(state_json(State{}),
            "{\n"
            "  \"last_url\": null,\n"
            "  \"held\": []\n"
            "}");
  EXPECT_EQ(state_json(State{"https://kings.example.org/student/tests/7", {"7"}}),
            "{\n"
            "  \"last_url\": \"https://kings.example.org/student/tests/7\",\n"
            "  \"held\": [\n"
            "    \"7\"\n"
            "  ]\n"
            "}");
  EXPECT_EQ(state_json(State{std::nullopt, {"a", "b\"", "c"}}),
            "{\n"
            "  \"last_url\": null,\n"
            "  \"held\": [\n"
            "    \"a\",\n"
            "    \"b\\\"\",\n"
            "    \"c\"\n"
            "  ]\n"
            "}");
  // Only the arrangements that are set become words, and the value of the overlay is part of its
  // word.
  State granted;
  granted.access.read_aloud = true;
  granted.access.overlay = Overlay::cream;
  EXPECT_EQ(state_json(granted),
            "{\n"
            "  \"last_url\": null,\n"
            "  \"held\": [],\n"
            "  \"access\": [\n"
            "    \"read_aloud\",\n"
            "    \"overlay cream\"\n"
            "  ]\n"
            "}");
  // An optional bool has three states here: true is "allowed", false is "refused", and without a
  // value no member is written.
  State answered;
  answered.microphone = true;
  answered.camera = false;
  EXPECT_EQ(state_json(answered),
            "{\n"
            "  \"last_url\": null,\n"
            "  \"held\": [],\n"
            "  \"microphone\": \"allowed\",\n"
            "  \"camera\": \"refused\"\n"
            "}");
}

// The answers of the sitting: read back as written; anything else counts as unasked.
TEST(StateJson, DeviceAnswers) {
  // Empty braces mean not asked, which must stay distinct from false, a refusal.
  struct Case {
    const char* text;
    std::optional<bool> microphone;
    std::optional<bool> camera;
  };
  const Case cases[] = {
      {R"({"last_url":null,"held":[]})", {}, {}},
      {R"({"last_url":null,"held":[],"microphone":"allowed"})", true, {}},
      {R"({"last_url":null,"held":[],"microphone":"refused","camera":"allowed"})", false, true},
      {R"({"last_url":null,"held":[],"microphone":null,"camera":"yes"})", {}, {}},
  };
  for (const Case& c : cases) {
    // Adds the row's text to the message of a failing check in this pass of the loop.
    SCOPED_TRACE(c.text);
    const State state = parse_state(c.text);
    EXPECT_EQ(state.microphone, c.microphone);
    EXPECT_EQ(state.camera, c.camera);
    // Checks the state that was read, not the text: the last row's unusable answers are gone when
    // it is written again, and the state still comes back equal.
    EXPECT_EQ(parse_state(state_json(state)), state);
  }
}

// ---- saving --------------------------------------------------------------------------------

TEST(SaveConfig, CreatesMissingFoldersAndWritesTheExactText) {
  // No part of the path below the scratch folder exists yet, so the save has to create four
  // levels.
  ScratchFolder scratch;
  const std::string folder = scratch / "a/b/Quorvane/Exam";
  ASSERT_TRUE(save_config(folder, sample));
  EXPECT_EQ(read_bytes(folder + "/config.json"), sample_text);
  // A temporary file still here would mean that the text was copied, or that the rename did not
  // take place.
  EXPECT_FALSE(fs::exists(folder + "/config.tmp"));
}

TEST(SaveConfig, ReplacesAnExistingFileWhole) {
  ScratchFolder scratch;
  write_bytes(scratch / "config.json",
              "{\"school\":\"old\",\"portal\":\"p\",\"pin_salt\":\"s\",\"pin_hash\":\"h\","
              "\"extra\":{\"kept\":false}}");
  ASSERT_TRUE(load_config(scratch.str()));  // an extra key loads...
  ASSERT_TRUE(save_config(scratch.str(), sample));
  const auto text = read_bytes(scratch / "config.json");
  EXPECT_EQ(text, sample_text);  // ...and is gone after the next save
  EXPECT_TRUE(text->ends_with("}"));
}

// Quotes, a backslash, a line break, a tab and a letter beyond ASCII must pass through escaping
// and back. The salt and the hash are arbitrary texts here, so neither direction may insist on hex
// digits.
TEST(SaveConfig, RoundTrip) {
  ScratchFolder scratch;
  Config odd{"https://x.example.org/\u00e9?q=\"1\"\\", "https://x.example.org", "s\n", "h\t"};
  ASSERT_TRUE(save_config(scratch.str(), odd));
  EXPECT_EQ(load_config(scratch.str()), odd);
}

TEST(SaveConfig, FolderBelowARegularFileFailsWithTheTargetPath) {
  // Permission bits do not stop root; a regular file in the path stops everyone.
  ScratchFolder scratch;
  write_bytes(scratch / "file.txt", "x");
  // The path runs through a regular file, so the folder cannot be created. The message must name
  // config.json, the file the caller asked for, and not the folder or the temporary file at which
  // the save stopped.
  const std::string folder = scratch / "file.txt/sub";
  const auto saved = save_config(folder, sample);
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(),
            "Could not save to " + folder + "/config.json: Not a directory (os error 20)");
}

TEST(SaveConfig, UnwritableTemporaryFileLeavesTheEarlierFile) {
  ScratchFolder scratch;
  write_bytes(scratch / "config.json", sample_text);
  // A folder under the temporary name makes opening it for writing fail. As nothing touches
  // config.json before the temporary file is written, the earlier text survives the failed save.
  fs::create_directory(scratch / "config.tmp");
  Config other = sample;
  other.school = "other";
  const auto saved = save_config(scratch.str(), other);
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), "Could not save to " + (scratch / "config.json") +
                               ": Is a directory (os error 21)");
  EXPECT_EQ(read_bytes(scratch / "config.json"), sample_text);
}

TEST(SaveConfig, FailedRenameKeepsTheTemporaryFile) {
  ScratchFolder scratch;
  // A file cannot be renamed over a folder, so the save gets as far as its last step. By then the
  // temporary file holds the complete text, and it must remain.
  fs::create_directories(scratch / "config.json/inside");
  const auto saved = save_config(scratch.str(), sample);
  ASSERT_FALSE(saved);
  // Only the start and the closing bracket are compared, leaving open which system error the
  // rename reports.
  EXPECT_TRUE(saved.error().starts_with("Could not save to " + (scratch / "config.json") + ": "))
      << saved.error();
  EXPECT_TRUE(saved.error().ends_with(")")) << saved.error();
  EXPECT_EQ(read_bytes(scratch / "config.tmp"), sample_text);
}

// Following the link would overwrite a file outside the save's reach, so the save has to fail
// instead and leave the link's target as it was.
TEST(SaveConfig, DoesNotWriteThroughALinkInPlaceOfTheTemporaryFile) {
  ScratchFolder scratch;
  write_bytes(scratch / "elsewhere.txt", "untouched");
  fs::create_symlink(scratch / "elsewhere.txt", scratch / "config.tmp");
  EXPECT_FALSE(save_config(scratch.str(), sample));
  EXPECT_EQ(read_bytes(scratch / "elsewhere.txt"), "untouched");
}

// The first save also has to create the user folder. The second goes over an existing state.json,
// which shows that an earlier state is replaced and not added to.
TEST(SaveState, RoundTripAndDefault) {
  ScratchFolder scratch;
  const std::string user = scratch / "user/Quorvane/Exam";
  save_state(user, State{});
  EXPECT_EQ(read_bytes(user + "/state.json"), state_json(State{}));
  EXPECT_EQ(load_state(user), State{});

  const State state{"https://kings.example.org/student/tests/42", {"42", "x y", "\u00e9"}};
  save_state(user, state);
  EXPECT_EQ(load_state(user), state);
  EXPECT_FALSE(fs::exists(user + "/state.tmp"));
}

// The path is blocked in the same way as for save_config above, but here the caller is told
// nothing: the state is lost and the program goes on.
TEST(SaveState, FailureIsDropped) {
  ScratchFolder scratch;
  write_bytes(scratch / "file.txt", "x");
  save_state(scratch / "file.txt/sub", State{"u", {"1"}});  // no throw, no crash
  EXPECT_EQ(read_bytes(scratch / "file.txt"), "x");
}

// The folder stands in the way only if the temporary name is notes.tmp. With a name such as
// notes.txt.tmp the save would succeed, so the failure itself proves how the name is formed.
TEST(WriteJsonFile, TemporaryNameReplacesTheExtension) {
  ScratchFolder scratch;
  fs::create_directory(scratch / "notes.tmp");  // blocks the temporary file of notes.txt
  const auto saved = write_json_file(scratch / "notes.txt", "{}");
  ASSERT_FALSE(saved);
  EXPECT_TRUE(saved.error().starts_with("Could not save to " + (scratch / "notes.txt") + ": "));
}

// ---- loading -------------------------------------------------------------------------------

TEST(LoadConfig, MissingFileOrFolder) {
  // A folder without the file, a folder that does not exist and a folder in place of the file all
  // give the same answer, so the caller has a single case to handle.
  ScratchFolder scratch;
  EXPECT_EQ(load_config(scratch.str()), std::nullopt);
  EXPECT_EQ(load_config(scratch / "nowhere"), std::nullopt);
  fs::create_directory(scratch / "config.json");  // a folder in place of the file
  EXPECT_EQ(load_config(scratch.str()), std::nullopt);
}

// Looking at the link alone does not tell that it leads to a folder; the kind of its target has to
// decide.
TEST(LoadConfig, LinkToAFolderCountsAsMissing) {
  ScratchFolder scratch;
  fs::create_directory(scratch / "dir");
  fs::create_directory_symlink(scratch / "dir", scratch / "config.json");
  EXPECT_EQ(load_config(scratch.str()), std::nullopt);
}

// The text is a std::string so that a case can hold NUL bytes, at which a plain C string would
// end.
struct FileCase {
  const char* name;
  std::string text;
};

// The required members without braces, so that cases can put other members before or after them.
// Built from this, a file is complete and loads unless the case spoils it.
const std::string four =
    R"("school":"kings","portal":"https://kings.example.org","pin_salt":"s","pin_hash":"h")";

// Each row must give the same configuration, so order, white space, escapes and unknown members
// may not affect the result. An unknown member may even appear twice, while a repeated known one
// makes the file damaged.
TEST(LoadConfig, AcceptedFiles) {
  const Config expected{"kings", "https://kings.example.org", "s", "h"};
  const FileCase cases[] = {
      {"compact", "{" + four + "}"},
      {"white space around", " \t\r\n{" + four + "}\n\r\t "},
      {"our own layout", config_json(expected)},
      {"other order",
       R"({"pin_hash":"h","pin_salt":"s","portal":"https://kings.example.org","school":"kings"})"},
      {"escapes", R"({"school":"\u006bings","portal":"https:\/\/kings.example.org",)"
                  R"("pin_salt":"s","pin_hash":"h"})"},
      {"extra members of every kind",
       "{\"x\":1,\"y\":[1,{\"a\":[null,true]}],\"z\":{\"school\":3}," + four +
           ",\"w\":-1.5e10,\"v\":\"\\ud83d\\ude00\"}"},
      {"an extra member twice", "{\"x\":1,\"x\":2," + four + "}"},
      {"no sign-in hosts", "{" + four + ",\"sign_in\":[]}"},
  };
  for (const FileCase& c : cases) {
    ScratchFolder scratch;
    write_bytes(scratch / "config.json", c.text);
    EXPECT_EQ(load_config(scratch.str()), expected) << c.name;
  }
}

TEST(LoadConfig, SignInHosts) {
  ScratchFolder scratch;
  write_bytes(scratch / "config.json",
              "{" + four + ",\"sign_in\":[\"https://login.example.org\",\"http://[::1]:8\"]}");
  const auto loaded = load_config(scratch.str());
  ASSERT_TRUE(loaded);
  // The order of the file is kept. The second host is a loopback address, for which http is
  // accepted.
  EXPECT_EQ(loaded->sign_in, (std::vector<std::string>{"https://login.example.org", "http://[::1]:8"}));
}

// The spelling checker's language is an optional member: written only when set, and a file
// without it (or with one that is no language tag) reads as the default.
TEST(LoadConfig, TheSpellingLanguageIsOptional) {
  Config welsh = sample;
  welsh.language = "cy-GB";
  EXPECT_EQ(config_json(welsh), sample_text.substr(0, sample_text.size() - 2) +
                                    ",\n  \"language\": \"cy-GB\"\n}");
  struct Case {
    const char* name;
    std::string text;
    std::optional<std::string> language;  // nothing: the file counts as missing
  };
  // Drops the final line break and brace, so each row can add its own members and close the object
  // itself.
  const std::string four_members = sample_text.substr(0, sample_text.size() - 2);
  // The kind of value decides: a text that is no language tag is ignored and the rest of the file
  // holds, while a number or a second member spoils the whole file.
  const Case cases[] = {
      {"without it", sample_text, ""},
      {"as written", config_json(welsh), "cy-GB"},
      {"a language alone", four_members + ",\"language\":\"fr\"}", "fr"},
      {"not a language tag", four_members + ",\"language\":\"../../etc\"}", ""},
      {"an underscore", four_members + ",\"language\":\"en_GB\"}", ""},
      {"not a text", four_members + ",\"language\":7}", std::nullopt},
      {"twice", four_members + ",\"language\":\"fr\",\"language\":\"de\"}", std::nullopt},
  };
  for (const Case& c : cases) {
    ScratchFolder scratch;
    write_bytes(scratch / "config.json", c.text);
    const auto loaded = load_config(scratch.str());
    // Stops the test on a mismatch, so the expected language is read below only when there is one.
    ASSERT_EQ(loaded.has_value(), c.language.has_value()) << c.name;
    if (loaded) {
      EXPECT_EQ(loaded->language, *c.language) << c.name;
      EXPECT_EQ(loaded->portal, sample.portal) << c.name;
    }
  }
}

// Each row starts from something that would load and breaks one rule, or is not an object at all.
// Members the program does not use are checked too: bad UTF-8 or a raw line break in "x" spoils
// the file although its value is never needed. A repeated known member is refused even with an
// equal value, so there is no rule about which one wins.
TEST(LoadConfig, DamagedFilesCountAsMissing) {
  const std::string valid = "{" + four + "}";
  const FileCase cases[] = {
      {"empty", ""},
      {"white space only", " \n"},
      {"byte-order mark", "\xEF\xBB\xBF" + valid},
      {"invalid UTF-8 in a value",
       R"({"school":"k)" "\xff" R"(","portal":"p","pin_salt":"s","pin_hash":"h"})"},
      {"invalid UTF-8 in a skipped member", "{\"x\":\"\xc0\xaf\"," + four + "}"},
      {"encoded surrogate", "{\"x\":\"\xed\xa0\x80\"," + four + "}"},
      {"invalid UTF-8 after the object", valid + "\n\xff"},
      {"NUL byte after the object", valid + std::string("\0garbage", 8)},
      {"NUL byte in a string", "{\"x\":\"a" + std::string("\0", 1) + "\"," + four + "}"},
      {"raw line break in a string", "{\"x\":\"a\nb\"," + four + "}"},
      {"lone surrogate escape", "{\"x\":\"\\ud800\"," + four + "}"},
      {"pin_hash missing", R"({"school":"kings","portal":"p","pin_salt":"s"})"},
      {"school twice", "{\"school\":\"other\"," + four + "}"},
      {"school twice, same value", "{" + four + ",\"school\":\"kings\"}"},
      {"portal a number", R"({"school":"k","portal":1,"pin_salt":"s","pin_hash":"h"})"},
      {"portal null", R"({"school":"k","portal":null,"pin_salt":"s","pin_hash":"h"})"},
      {"portal an array", R"({"school":"k","portal":["p"],"pin_salt":"s","pin_hash":"h"})"},
      {"portal an object", R"({"school":"k","portal":{},"pin_salt":"s","pin_hash":"h"})"},
      {"portal true", R"({"school":"k","portal":true,"pin_salt":"s","pin_hash":"h"})"},
      {"trailing text", valid + "x"},
      {"a second object", valid + "{}"},
      {"trailing comma", "{" + four + ",}"},
      {"comment", "/* c */" + valid},
      {"single quotes", "{'school':'k'}"},
      {"truncated", valid.substr(0, valid.size() - 1)},
      {"array of the values", R"(["kings","https://kings.example.org","s","h"])"},
      {"a string", R"("kings")"},
      {"null", "null"},
      {"sign_in null", "{" + four + ",\"sign_in\":null}"},
      {"sign_in a string", "{" + four + ",\"sign_in\":\"https://login.example.org\"}"},
      {"sign_in holding a number", "{" + four + ",\"sign_in\":[1]}"},
      {"sign_in holding a list", "{" + four + ",\"sign_in\":[[\"https://a.example.org\"]]}"},
      {"sign_in twice", "{" + four + ",\"sign_in\":[],\"sign_in\":[]}"},
      {"a sign-in host twice",
       "{" + four + ",\"sign_in\":[\"https://a.example.org\",\"https://a.example.org\"]}"},
      {"a sign-in host over http", "{" + four + ",\"sign_in\":[\"http://a.example.org\"]}"},
      {"a sign-in host with a path", "{" + four + ",\"sign_in\":[\"https://a.example.org/x\"]}"},
      {"a sign-in host not resolved", "{" + four + ",\"sign_in\":[\"a.example.org\"]}"},
      {"an empty sign-in host", "{" + four + ",\"sign_in\":[\"\"]}"},
  };
  for (const FileCase& c : cases) {
    ScratchFolder scratch;
    write_bytes(scratch / "config.json", c.text);
    EXPECT_EQ(load_config(scratch.str()), std::nullopt) << c.name;
  }
}

// Here depth is no fault: 100,000 balanced arrays in an unknown member are valid JSON, and the
// file has to load. A reader that called itself once for each bracket could run out of stack on
// the way.
TEST(LoadConfig, DeepNestingInASkippedMember) {
  constexpr std::size_t depth = 100'000;
  ScratchFolder scratch;
  const std::string nested = std::string(depth, '[') + std::string(depth, ']');
  write_bytes(scratch / "config.json", "{\"deep\":" + nested + "," + four + "}");
  EXPECT_TRUE(load_config(scratch.str()));

  // Never closed: damaged, and still no stack overflow.
  write_bytes(scratch / "config.json", "{\"deep\":" + std::string(depth, '['));
  // The same depth as the whole file must be refused too, and not only below a member.
  EXPECT_EQ(load_config(scratch.str()), std::nullopt);
  write_bytes(scratch / "config.json", std::string(depth, '['));
  EXPECT_EQ(load_config(scratch.str()), std::nullopt);
}

TEST(LoadConfig, HugeFileCountsAsMissing) {
  // White space after the object is allowed, so the size is the only reason for refusal: 17 << 20
  // is 17,825,792 spaces on top of the object.
  ScratchFolder scratch;
  // Valid JSON, but beyond the size the reader takes in.
  write_bytes(scratch / "config.json", "{" + four + "}" + std::string(17u << 20, ' '));
  EXPECT_EQ(load_config(scratch.str()), std::nullopt);
}

// A missing member keeps its default and the others still count, but a member of the wrong kind
// discards everything: in the row "held with a number" the good last_url "u" is lost too. No
// half-read state reaches the caller.
TEST(LoadState, Table) {
  const State fallback{};
  struct StateCase {
    const char* name;
    std::string text;
    State expected;
  };
  const StateCase cases[] = {
      {"both", R"({"last_url":"https://k.example.org/x","held":["1","2"]})",
       State{"https://k.example.org/x", {"1", "2"}}},
      {"only held", R"({"held":["1"]})", State{std::nullopt, {"1"}}},
      {"only last_url", R"({"last_url":"u"})", State{"u", {}}},
      {"last_url null", R"({"last_url":null,"held":[]})", fallback},
      {"empty object", "{}", fallback},
      {"extra members", R"({"x":{"held":1},"last_url":"u","y":[[[]]]})", State{"u", {}}},
      {"held null", R"({"last_url":"u","held":null})", fallback},
      {"held a string", R"({"last_url":"u","held":"1"})", fallback},
      {"held with a number", R"({"last_url":"u","held":["1",2]})", fallback},
      {"held with null", R"({"last_url":"u","held":[null]})", fallback},
      {"held nested", R"({"last_url":"u","held":[["1"]]})", fallback},
      {"held with an object", R"({"last_url":"u","held":[{}]})", fallback},
      {"last_url a number", R"({"last_url":1,"held":["1"]})", fallback},
      {"last_url an array", R"({"last_url":[],"held":["1"]})", fallback},
      {"last_url false", R"({"last_url":false,"held":["1"]})", fallback},
      {"last_url twice", R"({"last_url":"a","held":["1"],"last_url":"b"})", fallback},
      {"held twice", R"({"held":["1"],"held":["2"]})", fallback},
      {"trailing text", R"({"last_url":"u","held":["1"]} x)", fallback},
      {"byte-order mark", "\xEF\xBB\xBF{\"last_url\":\"u\"}", fallback},
      {"invalid UTF-8", "{\"last_url\":\"u\",\"held\":[\"\xfe\"]}", fallback},
      {"an array", R"(["u",["1"]])", fallback},
      {"access a string", R"({"last_url":"u","access":"read_aloud"})", fallback},
      {"access with a number", R"({"last_url":"u","access":[1]})", fallback},
      {"empty", "", fallback},
  };
  for (const StateCase& c : cases) {
    ScratchFolder scratch;
    write_bytes(scratch / "state.json", c.text);
    EXPECT_EQ(load_state(scratch.str()), c.expected) << c.name;
  }
}

// Unlike the configuration, a state always has a value, so a first start and a damaged file look
// the same to the caller.
TEST(LoadState, MissingFileGivesTheDefault) {
  ScratchFolder scratch;
  EXPECT_EQ(load_state(scratch.str()), State{});
}

}  // namespace
}  // namespace qv
