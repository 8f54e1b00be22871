#pragma once
// A kiosk without a browser (driver.h) with data folders of its own. Tests drive the step with
// events and look at what it asked of the views, the loop control and the files it wrote.
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "config/records.h"
#include "driver.h"
#include "support/scratch.h"

namespace qv::testing {

inline constexpr const char* portal = "https://kings.example.org";
inline constexpr const char* right_pin = "2468";

// A configuration for the portal above whose PIN is right_pin.
Config test_config();

// The leave that waits for the portal's answer, with when it asked; nothing otherwise.
std::optional<std::pair<LeaveKind, Instant>> awaited_leave(const LeavePhase& leave);
// The leave the warning shows for; nothing otherwise.
std::optional<LeaveKind> warned_leave(const LeavePhase& leave);

class EventsTest : public ::testing::Test {
 protected:
  EventsTest();

  // Starts configured with test_config() (also written to machine_dir's config.json).
  void configure();

  // The event helpers take one step each.
  void send(const LoopEvent& event);
  void bar(const nlohmann::json& message);  // from the bar page
  void portal_message(const std::string& url, const nlohmann::json& message);
  void loaded(const std::string& url);
  void tick() { send(DeadlinePassed{}); }
  void pin(const std::string& typed) { bar({{"kind", "pin"}, {"pin", typed}}); }
  void unlock() { pin(right_pin); }

  void advance(std::chrono::nanoseconds by) { driver.advance(by); }
  Instant now() const { return driver.now(); }

  // Scripts run in one view, in order; the last one, or "" when none.
  std::vector<std::string> scripts_in(View view) const;
  std::string last_script(View view) const;
  std::vector<std::string> opened_in(View view) const;
  // Forgets what was recorded so far.
  void clear_recorded() { recorded = {}; }

  // The portal view shows a document at the address (a ViewCommitted); nothing means it shows
  // none that it may show.
  void show_in_portal(const std::optional<std::string>& address);

  // Makes the setup page the document the portal view shows, as the kiosk would: before any
  // configuration served at the connect page, afterwards opened by a change of school at its
  // one-time address. Gives the page's address, the sender of its messages.
  std::string show_setup_page();

  // Direct access to the application state between events.
  AppState& app() { return driver.app; }

  std::string state_path() const;
  bool state_file_exists() const;
  State saved_state() const;

  test::ScratchFolder folder;
  std::string machine_dir;
  std::string user_dir;
  Driver driver;
  Recorded& recorded = driver.recorded;
  LoopControl& control = driver.control;
};

std::string bar_address();
std::string portal_page(const std::string& path);

}  // namespace qv::testing
