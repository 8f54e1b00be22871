#pragma once
// A kiosk without a browser: a recording fake of the views and window, a clock moved by hand,
// and data folders of its own. Tests drive handle_event with events and look at what the
// handler asked of the views, the loop control and the files it wrote.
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
#include "events/handle_event.h"
#include "support/scratch.h"

namespace qv::testing {

inline constexpr const char* origin = "qvexam://localhost";
inline constexpr const char* portal = "https://kings.example.org";
inline constexpr const char* right_pin = "2468";

// What the fake host was asked to do, in order.
struct Recorded {
  std::vector<std::pair<View, std::string>> scripts;
  std::vector<std::pair<View, std::string>> opened;
  std::vector<std::pair<View, Bounds>> bounds;
  std::vector<View> focused;
};

// A configuration for the portal above whose PIN is right_pin.
Config test_config();

class EventsTest : public ::testing::Test {
 protected:
  EventsTest();

  // Starts configured with test_config() (also written to machine_dir's config.json).
  void configure();

  // The event helpers run handle_event once each.
  void send(const LoopEvent& event);
  void bar(const nlohmann::json& message);  // from the bar page
  void portal_message(const std::string& url, const nlohmann::json& message);
  void loaded(const std::string& url);
  void tick() { send(DeadlinePassed{}); }
  void pin(const std::string& typed) { bar({{"kind", "pin"}, {"pin", typed}}); }
  void unlock() { pin(right_pin); }

  void advance(std::chrono::nanoseconds by) { now_ += by; }
  Instant now() const { return now_; }

  // Scripts run in one view, in order; the last one, or "" when none.
  std::vector<std::string> scripts_in(View view) const;
  std::string last_script(View view) const;
  std::vector<std::string> opened_in(View view) const;
  // Forgets what was recorded so far.
  void clear_recorded() { recorded = {}; }

  // The portal view's address as current_address reports it; nothing means the reading fails.
  void show_in_portal(std::optional<std::string> address) { portal_address_ = std::move(address); }

  // Makes the setup page the document the portal view shows, as the kiosk would: before any
  // configuration served at the connect page, afterwards opened by a change of school at its
  // one-time address. Gives the page's address, the sender of its messages.
  std::string show_setup_page();

  // Direct access to the application state between events.
  AppState& app() { return *app_state_; }

  std::string state_path() const;
  bool state_file_exists() const;
  State saved_state() const;

  test::ScratchFolder folder;
  std::string machine_dir;
  std::string user_dir;
  Recorded recorded;
  ClientArea area{1280, 800, 1};
  LoopControl control;
  std::shared_ptr<SharedState> shared;
  HandlerContext context;

 private:
  Instant now_;
  std::optional<std::string> portal_address_;
  AppState* app_state_ = nullptr;
};

std::string bar_address();
std::string portal_page(const std::string& path);

}  // namespace qv::testing
