/*
 * Checks how the answers given at setup become a Config and where that record is stored.
 * new_config looks at the school, then the PIN, then its confirmation, and after that draws a salt
 * and hashes the PIN; a callback passed by the tests fixes the salt and counts the draws.
 * store_config runs against real folders below a scratch folder, and load_config reads back what
 * was written.
 */
#include "config/setup.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "config/files.h"
#include "config/pin.h"
#include "support/scratch.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using test::ScratchFolder;
using test::write_bytes;

// Has the 32 characters of a drawn salt, so the digests made with it can be worked out again in
// the tests.
const std::string fixed_salt = "00112233445566778899aabbccddeeff";

TEST(NewConfig, FirstMessageThatApplies) {
  struct Case {
    std::string school, pin, confirm, message;
  };
  // Several rows break more than one rule to pin the order of the checks: "12a4" against "1234" is
  // both malformed and unequal, and the message about digits wins. "kings_college" with PINs "1"
  // and "2" stops at the school.
  const Case cases[] = {
      {"", "12a", "1", "Enter your school's code or web address."},
      {"  ", "", "", "Enter your school's code or web address."},
      {"kings_college", "1", "2", "That doesn't look like a school code or web address."},
      {"http://exams.example.org", "1", "2", "Use the school's https:// address."},
      {"kings", "12a4", "1234", "The PIN must be 4 to 12 digits."},
      {"kings", "12a4", "12a4", "The PIN must be 4 to 12 digits."},
      {"kings", "123", "124", "The PIN must be 4 to 12 digits."},
      {"kings", "1234", "1235", "The two PINs do not match."},
      {"--pin", "1234", "1234", "That doesn't look like a school code or web address."},
  };
  for (const Case& c : cases) {
    int salts_drawn = 0;
    const auto result = new_config(c.school, c.pin, c.confirm, [&] {
      ++salts_drawn;
      return fixed_salt;
    });
    ASSERT_FALSE(result) << c.school;
    EXPECT_EQ(result.error(), c.message) << c.school << " / " << c.pin << " / " << c.confirm;
    EXPECT_EQ(salts_drawn, 0) << "the salt is drawn only after every check passed";
  }
}

TEST(NewConfig, BuildsTheRecord) {
  int salts_drawn = 0;
  // The stored school keeps its path, trimmed and lower-cased, while the portal is cut down to
  // scheme and host.
  const auto config = new_config("  HTTPS://Exams.Example.org/Login  ", "1234", "1234", [&] {
    ++salts_drawn;
    return fixed_salt;
  });
  ASSERT_TRUE(config) << config.error();
  EXPECT_EQ(salts_drawn, 1);
  EXPECT_EQ(config->school, "https://exams.example.org/login");
  EXPECT_EQ(config->portal, "https://exams.example.org");
  EXPECT_EQ(config->pin_salt, fixed_salt);
  EXPECT_EQ(config->pin_hash, pin_digest(fixed_salt, "1234"));
  EXPECT_TRUE(verify_pin(*config, "1234"));
}

TEST(NewConfig, SchoolCodeIsStoredTrimmedAndLowerCased) {
  // Without a callback new_config draws its own salt. Twelve digits is the longest PIN allowed,
  // and the zeros show that it is handled as text, not as a number.
  const auto config = new_config("\u212Aings ", "000000000000", "000000000000");
  ASSERT_TRUE(config) << config.error();
  EXPECT_EQ(config->school, "kings");
  EXPECT_TRUE(config->portal.starts_with("https://kings."));
  EXPECT_TRUE(verify_pin(*config, "000000000000"));
}

TEST(NewConfig, EverySetupDrawsANewSalt) {
  // Both calls get the same answers, so the differing hashes can come from the salt alone.
  const auto a = new_config("kings", "1234", "1234");
  const auto b = new_config("kings", "1234", "1234");
  ASSERT_TRUE(a && b);
  EXPECT_NE(a->pin_salt, b->pin_salt);
  EXPECT_NE(a->pin_hash, b->pin_hash);
  EXPECT_EQ(a->pin_salt.size(), 32u);
  EXPECT_EQ(a->pin_hash.size(), 64u);
}

class StoreConfig : public testing::Test {
 protected:
  StoreConfig() { write_bytes(scratch.path() / "file.txt", "x"); }
  std::string writable(std::string_view name) const { return scratch / name; }
  // file.txt is a regular file, so no folder can be made below it. This fails whatever rights the
  // tests run with, unlike a folder with its write permission removed.
  std::string unwritable(std::string_view name) const {
    return (scratch.path() / "file.txt" / name).string();
  }

  ScratchFolder scratch;
  const Config config{"kings", "https://kings.example.org", fixed_salt,
                      pin_digest(fixed_salt, "1234")};
};

TEST_F(StoreConfig, MachineFolderFirst) {
  const std::string machine = writable("machine"), user = writable("user");
  ASSERT_TRUE(store_config(machine, user, config));
  EXPECT_EQ(load_config(machine), config);
  // The user folder is not even created when the machine folder takes the record.
  EXPECT_FALSE(fs::exists(user));
}

TEST_F(StoreConfig, FallsBackToTheUserFolder) {
  const std::string machine = unwritable("machine"), user = writable("user");
  ASSERT_TRUE(store_config(machine, user, config));
  EXPECT_EQ(load_config(user), config);
}

TEST_F(StoreConfig, LeavesAnOlderRecordInTheMachineFolder) {
  // An older record that cannot be replaced stays, and wins at the next start.
  const std::string machine = writable("machine"), user = writable("user");
  Config older = config;
  older.school = "older";
  ASSERT_TRUE(save_config(machine, older));
  // A folder standing at the temporary file's name makes the save fail while the older config.json
  // stays readable.
  fs::create_directory(fs::path(machine) / "config.tmp");  // blocks the next save there
  ASSERT_TRUE(store_config(machine, user, config));
  EXPECT_EQ(load_config(machine), older);
  EXPECT_EQ(load_config(user), config);
}

TEST_F(StoreConfig, BothFailingGivesTheUserFolderMessage) {
  const std::string machine = unwritable("machine"), user = unwritable("user");
  const auto stored = store_config(machine, user, config);
  ASSERT_FALSE(stored);
  // Both paths fail alike, so the path in the message is what shows that the second attempt is
  // reported. Error 20 is ENOTDIR on Linux.
  EXPECT_EQ(stored.error(),
            "Could not save to " + user + "/config.json: Not a directory (os error 20)");
}

}  // namespace
}  // namespace qv
