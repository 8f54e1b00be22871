/*
 * Checks which base folder machine_dir and user_dir choose from the environment, and that both
 * append the same two-level subfolder. Each test sets the variables through EnvOverride before
 * asking, so the machine's own settings don't decide the result.
 */
#include "config/folders.h"

#include <gtest/gtest.h>

#include "support/scratch.h"

namespace qv {
namespace {

using test::EnvOverride;

TEST(MachineDir, ProgramDataWhenSet) {
  EnvOverride env("ProgramData", "/srv/data");
  EXPECT_EQ(machine_dir(), "/srv/data/Quorvane/Exam");
}

TEST(MachineDir, VarLibOtherwise) {
  EnvOverride env("ProgramData", std::nullopt);
  EXPECT_EQ(machine_dir(), "/var/lib/Quorvane/Exam");
  // An empty value counts as unset.
  EnvOverride empty("ProgramData", "");
  EXPECT_EQ(machine_dir(), "/var/lib/Quorvane/Exam");
}

TEST(UserDir, Fallbacks) {
  struct Case {
    std::optional<std::string> xdg, home, tmpdir;
    std::string expected;
  };
  // XDG_DATA_HOME wins only when absolute, so "relative/xdg" gives way to HOME; then comes TMPDIR,
  // whose trailing slash isn't doubled, then /tmp.
  const Case cases[] = {
      {"/xdg", "/home/a", "/t", "/xdg/Quorvane/Exam"},
      {"relative/xdg", "/home/a", "/t", "/home/a/.local/share/Quorvane/Exam"},
      {"", "/home/a", "/t", "/home/a/.local/share/Quorvane/Exam"},
      {std::nullopt, "/home/a", "/t", "/home/a/.local/share/Quorvane/Exam"},
      {std::nullopt, std::nullopt, "/t", "/t/Quorvane/Exam"},
      {std::nullopt, "", "/t/", "/t/Quorvane/Exam"},
      {std::nullopt, std::nullopt, std::nullopt, "/tmp/Quorvane/Exam"},
  };
  for (const Case& c : cases) {
    EnvOverride env;
    env.set("XDG_DATA_HOME", c.xdg).set("HOME", c.home).set("TMPDIR", c.tmpdir);
    EXPECT_EQ(user_dir(), c.expected);
  }
}

}  // namespace
}  // namespace qv
