/*
 * Builds the kiosk that the event tests run on, with short ways to drive and read it. The event
 * helpers wrap their arguments in a LoopEvent and pass it to the driver through send(); the
 * readers filter what the host recorded or load the saved state from the user folder. The
 * constructor sets no configuration, so a test that needs one calls configure() before it sends
 * events.
 */
#include "fixture.h"

#include "config/files.h"
#include "config/pin.h"
#include "events/setup.h"
#include "pages/page_server.h"

namespace qv::testing {

Config test_config() {
  const std::string salt = "00112233445566778899aabbccddeeff";
  // The digest is worked out from right_pin, so changing that constant keeps unlock() working.
  return Config{"kings", portal, salt, pin_digest(salt, right_pin)};
}

std::string bar_address() { return std::string(origin) + "/bar"; }

std::string portal_page(const std::string& path) { return std::string(portal) + path; }

// The paths come from folder and the driver takes the paths, so the members must stay declared in
// this order. The clock starts at 1000 hours so that tests can set instants a little before now
// without going below zero.
EventsTest::EventsTest()
    : machine_dir((folder.path() / "machine" / "Quorvane" / "Exam").string()),
      user_dir((folder.path() / "user" / "Quorvane" / "Exam").string()),
      driver(machine_dir, user_dir, Instant{} + std::chrono::hours(1000)) {}

std::optional<std::pair<LeaveKind, Instant>> awaited_leave(const LeavePhase& leave) {
  const auto* waiting = std::get_if<AwaitingHeld>(&leave);
  if (waiting == nullptr) return std::nullopt;
  return std::pair(waiting->kind, waiting->asked_at);
}

std::optional<LeaveKind> warned_leave(const LeavePhase& leave) {
  const auto* warned = std::get_if<Warned>(&leave);
  if (warned == nullptr) return std::nullopt;
  return warned->kind;
}

void EventsTest::configure() {
  // A failed ASSERT returns from configure() only. The calling test would go on, without a
  // configuration.
  ASSERT_TRUE(save_config(machine_dir, test_config()).has_value());
  app().config = test_config();
}

std::string EventsTest::show_setup_page() {
  const std::string address =
      app().config ? grant_setup(app(), origin) : std::string(origin) + "/connect";
  // Served before the commit, as a browser asks for a page before showing it. The status check
  // stops a refused one-time address from going unnoticed.
  EXPECT_EQ(serve_local_page(app(), View::Portal, address, embedded_templates()).status, 200);
  send(ViewCommitted{View::Portal, address});
  return address;
}

void EventsTest::send(const LoopEvent& event) { driver.send(event); }

void EventsTest::show_in_portal(const std::optional<std::string>& address) {
  if (address) {
    send(ViewCommitted{View::Portal, *address});
  } else {
    // Changes the state directly: no step is taken, so nothing is recorded and the loop's deadline
    // is not worked out again.
    app().portal_document.reset();
  }
}

void EventsTest::bar(const nlohmann::json& message) { send(BarMessage{bar_address(), message}); }

void EventsTest::portal_message(const std::string& url, const nlohmann::json& message) {
  send(PortalMessage{url, message});
}

void EventsTest::loaded(const std::string& url) { send(PortalLoaded{url}); }

std::vector<std::string> EventsTest::scripts_in(View view) const {
  std::vector<std::string> texts;
  for (const auto& [where, text] : recorded.scripts) {
    if (where == view) texts.push_back(text);
  }
  return texts;
}

std::string EventsTest::last_script(View view) const {
  const auto texts = scripts_in(view);
  return texts.empty() ? std::string() : texts.back();
}

std::vector<std::string> EventsTest::opened_in(View view) const {
  std::vector<std::string> addresses;
  for (const auto& [where, address] : recorded.opened) {
    if (where == view) addresses.push_back(address);
  }
  return addresses;
}

std::string EventsTest::state_path() const {
  return (std::filesystem::path(user_dir) / "state.json").string();
}

bool EventsTest::state_file_exists() const { return std::filesystem::exists(state_path()); }

// Read back from disk rather than from app(), so it shows what the next start would find.
State EventsTest::saved_state() const { return load_state(user_dir); }

}  // namespace qv::testing
