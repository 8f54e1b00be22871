#include "fixture.h"

#include "config/files.h"
#include "config/pin.h"
#include "events/setup_permission.h"
#include "pages/page_server.h"

namespace qv::testing {

Config test_config() {
  const std::string salt = "00112233445566778899aabbccddeeff";
  return Config{"kings", portal, salt, pin_digest(salt, right_pin)};
}

std::string bar_address() { return std::string(origin) + "/bar"; }

std::string portal_page(const std::string& path) { return std::string(portal) + path; }

EventsTest::EventsTest()
    : machine_dir((folder.path() / "machine" / "Quorvane" / "Exam").string()),
      user_dir((folder.path() / "user" / "Quorvane" / "Exam").string()),
      now_(Instant{} + std::chrono::hours(1000)) {
  AppState initial;
  initial.machine_dir = machine_dir;
  initial.user_dir = user_dir;
  shared = std::make_shared<SharedState>(std::move(initial));
  {
    auto borrowed = shared->take();
    app_state_ = &*borrowed;
  }

  context.app = shared;
  context.last_held_scan = now_;
  Host& host = context.host;
  host.origin = origin;
  host.run_script = [this](View view, std::string_view script) {
    EXPECT_FALSE(shared->in_use()) << "a script was run while the state was taken";
    recorded.scripts.emplace_back(view, std::string(script));
  };
  host.open_address = [this](View view, std::string_view address) {
    EXPECT_FALSE(shared->in_use()) << "an address was opened while the state was taken";
    recorded.opened.emplace_back(view, std::string(address));
  };
  host.current_address = [this](View view) -> Result<std::string> {
    if (view == View::Bar) return bar_address();
    if (!portal_address_) return fail("no address");
    return *portal_address_;
  };
  host.set_bounds = [this](View view, Bounds bounds) { recorded.bounds.emplace_back(view, bounds); };
  host.focus = [this](View view) { recorded.focused.push_back(view); };
  host.client_area = [this] { return area; };
  host.now = [this] { return now_; };
  portal_address_ = std::string(origin) + "/connect";
}

void EventsTest::configure() {
  ASSERT_TRUE(save_config(machine_dir, test_config()).has_value());
  app().config = test_config();
}

std::string EventsTest::show_setup_page() {
  const std::string address =
      app().config ? grant_setup(app(), origin) : std::string(origin) + "/connect";
  EXPECT_EQ(serve_local_page(*shared, View::Portal, address, embedded_templates()).status, 200);
  send(PortalCommitted{address});
  return address;
}

void EventsTest::send(const LoopEvent& event) {
  ASSERT_FALSE(shared->in_use());
  handle_event(context, event, control);
  EXPECT_FALSE(shared->in_use()) << "the state was not given back";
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

State EventsTest::saved_state() const { return load_state(user_dir); }

}  // namespace qv::testing
