/*
 * Checks what the kiosk knows when it starts, read from two folders. The configuration comes from
 * the machine's folder if it can be read there and otherwise from the user's, while the run state
 * is taken from the user's folder alone. Each test writes its files into scratch folders first,
 * then compares what start_state returns.
 */
#include "kiosk/start_state.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "config/files.h"
#include "support/scratch.h"

namespace qv {
namespace {

using test::ScratchFolder;
using test::write_bytes;

// The two configurations differ in each member given here, so comparing whole values shows which
// file was read.
const Config machine_config{"kings", "https://kings.example.org", "00112233445566778899aabbccddeeff",
                            std::string(64, 'a')};
const Config user_config{"queens", "https://queens.example.org", "ffeeddccbbaa99887766554433221100",
                         std::string(64, 'b')};

TEST(StartState, MachineConfigurationFirstThenUser) {
  struct Case {
    const char* name;
    std::optional<std::string> machine, user;
    std::optional<Config> expected;
  };
  const Case cases[] = {
      {"both", config_json(machine_config), config_json(user_config), machine_config},
      {"user only", std::nullopt, config_json(user_config), user_config},
      {"damaged machine file", "{\"school\": ", config_json(user_config), user_config},
      {"machine only", config_json(machine_config), std::nullopt, machine_config},
      {"neither", std::nullopt, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    const ScratchFolder machine, user;
    // A case without text leaves the file out, which is not the same as the damaged one: that file
    // exists but its JSON is cut off, and the user's is then used.
    if (c.machine) write_bytes(machine / "config.json", *c.machine);
    if (c.user) write_bytes(user / "config.json", *c.user);
    EXPECT_EQ(start_state(machine.str(), user.str()).config, c.expected) << c.name;
  }
}

TEST(StartState, RunStateFromUserFolderAndEverythingElseInitial) {
  const ScratchFolder machine, user;
  const State held{"https://kings.example.org/student/tests/12", {"12"}};
  // A different state in the machine's folder, so that reading the wrong file would show.
  write_bytes(machine / "state.json", state_json(State{"https://elsewhere.example.org/", {"99"}}));
  write_bytes(user / "state.json", state_json(held));

  const AppState app = start_state(machine.str(), user.str());
  EXPECT_EQ(app.machine_dir, machine.str());
  EXPECT_EQ(app.user_dir, user.str());
  EXPECT_EQ(app.state, held);
  EXPECT_FALSE(app.config);
  EXPECT_FALSE(app.pending_target || app.unlocked_until || app.leave != LeavePhase{} ||
               app.pin_locked_until || app.setup_permission || app.update_notice ||
               app.portal_document || app.connect_pause || app.bar_reopen_at ||
               app.bar_navigation || app.portal_navigation);
  EXPECT_EQ(app.wrong_pins, 0u);
  EXPECT_FALSE(app.update_checked);
  EXPECT_TRUE(app.portal_crashes.recent.empty() && app.bar_crashes.recent.empty());

  // A folder that does not exist gives the initial state, not a failure.
  EXPECT_EQ(start_state(machine.str(), (user / "missing")).state, State{});
}

}  // namespace
}  // namespace qv
