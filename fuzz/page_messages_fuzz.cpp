// Any text posted by a page in either view, read as the view's message handler reads it and
// stepped through the unit tests' driver (tests/events/driver.h), interleaved with ticks, page
// loads, shown documents and crashes.
//
// Input, one step a line. Line 0 holds flags for the start: "c" set up, "s" the portal view
// shows the connect page, "h" papers held, "w" four wrong PINs already. Every other line starts with a
// command letter:
//   b TEXT  posted by the bar page            B TEXT  posted in the bar view by a foreign page
//   p TEXT  posted by a portal page           l TEXT  posted by the local page at the address
//                                                     the host last opened in the portal view
//   o TEXT  posted by a foreign page in the portal view
//   t N     N seconds pass, then the tick     L ADDR  a load in the portal view finished
//   C ADDR  the portal view shows a document at ADDR (also "A ADDR", for older seeds)
//   S       the engine asks the page handler for the address the host last opened in the
//           portal view, and shows it
//   X V     the web process of view V ("b" or "p") crashed
//   U V     the web process of view V stopped answering
//   F ADDR  a load of ADDR in the portal view was stopped   R ADDR  ... failed
//   D ADDR  the portal view refused ADDR                     E ADDR  ... as a redirect's target
//   N ADDR  the bar view shows a document at ADDR
//   K V     the bar view took ("1") or lost (anything else) the keyboard focus
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <deque>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/addresses.h"
#include "config/files.h"
#include "config/pin.h"
#include "config/utf8.h"
#include "events/guard.h"
#include "events/scripts.h"
#include "events/navigation.h"
#include "events/view_policy.h"
#include "driver.h"
#include "fuzz_input.h"
#include "pages/page_server.h"

namespace {

using namespace qv;

using qv::testing::origin;
constexpr std::string_view portal = "https://kings.example.org";

// Data folders on a memory file system when there is one: saves flush to the disk.
const std::string& scratch_root() {
  static const std::string root = [] {
    std::string pattern =
        std::string(access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + "/qv-fuzz-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    return pattern;
  }();
  return root;
}

Config test_config() {
  const std::string salt = "00112233445566778899aabbccddeeff";
  return Config{"kings", std::string(portal), salt, pin_digest(salt, "2468")};
}

// The argument of a call "name(arg)" must be one JSON string, as js_string writes it.
bool is_call_with_text(std::string_view script, std::string_view name) {
  if (!script.starts_with(name) || !script.ends_with(")")) return false;
  const std::string_view argument = script.substr(name.size(), script.size() - name.size() - 1);
  const auto value = nlohmann::json::parse(argument, nullptr, false);
  return value.is_string() && js_string(value.get<std::string>()) == argument;
}

// bar.media(...) with the object the kiosk builds from its own state: no page text in it.
bool is_media_call(std::string_view script) {
  constexpr std::string_view name = "bar.media(";
  if (!script.starts_with(name) || !script.ends_with(")")) return false;
  const std::string_view argument = script.substr(name.size(), script.size() - name.size() - 1);
  const auto value = nlohmann::json::parse(argument, nullptr, false);
  if (!value.is_object() || value.dump() != argument) return false;
  const auto ask = value.find("askText");
  if (ask == value.end()) return false;
  return *ask == "" || *ask == "The exam portal asks to use the microphone." ||
         *ask == "The exam portal asks to use the camera.";
}

bool is_known_script(View view, std::string_view script) {
  if (view == View::Bar) {
    return script == bar_reset_script() || script == bar_unlocked_script() ||
           script == pin_wrong_script() || script == pin_locked_out_script() ||
           is_call_with_text(script, "bar.unsent(") || is_call_with_text(script, "bar.notice(") ||
           is_media_call(script);
  }
  return script == held_scan_script(ScanReason::Load) ||
         script == held_scan_script(ScanReason::Tick) ||
         script == held_scan_script(ScanReason::Exit) || script == update_check_script() ||
         is_call_with_text(script, "setupError(");
}

bool is_address(std::string_view text) {
  return is_valid_utf8(text) && text.find('\0') == std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto lines = fuzz::lines_of(data, size);
  const std::string_view flags = fuzz::field(lines, 0);
  const auto flag = [&](char c) { return flags.find(c) != std::string_view::npos; };

  const std::string machine_dir = scratch_root() + "/machine";
  const std::string user_dir = scratch_root() + "/user";
  unlink((machine_dir + "/config.json").c_str());
  unlink((user_dir + "/config.json").c_str());
  unlink((user_dir + "/state.json").c_str());

  testing::Driver driver(machine_dir, user_dir, Instant{} + std::chrono::hours(1000));
  AppState& app = driver.app;
  if (flag('c')) app.config = test_config();
  if (flag('s')) app.portal_document = std::string(origin) + "/connect";
  if (flag('h')) app.state.held = {"12", "0042"};
  if (flag('w')) app.wrong_pins = 4;
  save_state(user_dir, app.state);

  // Every address the host opened in the portal view, the last one last.
  std::vector<std::string> opened_in_portal = {std::string(origin) + "/connect"};
  std::deque<Instant> portal_loads;  // when the host loaded a page of the portal, the last second
  const LoopControl& control = driver.control;
  bool pin_accepted = false;
  for (std::size_t i = 1; i < lines.size() && !control.exiting(); ++i) {
    if (lines[i].empty()) continue;
    const char command = lines[i][0];
    const std::string_view rest = lines[i].substr(1);

    std::optional<LoopEvent> event;
    std::string sender;  // of a message posted in the portal view
    switch (command) {
      case 'b':
      case 'B': {
        const auto posted =
            bar_message(rest, command == 'b' ? "qvexam://localhost/bar" : "https://evil.example/");
        if (posted) event = to_loop_event(*posted);
        break;
      }
      case 'p':
      case 'l':
      case 'o': {
        sender = command == 'p'   ? "https://kings.example.org/student/tests/1"
                 : command == 'l' ? opened_in_portal.back()
                                  : "https://kings.example.org.evil.example/";
        const auto posted = portal_message(rest, sender);
        if (posted) event = to_loop_event(*posted);
        break;
      }
      case 't': {
        unsigned seconds = 0;
        std::from_chars(rest.data(), rest.data() + rest.size(), seconds);
        driver.advance(std::chrono::seconds(std::min(seconds, 100'000u)));
        event = DeadlinePassed{};
        break;
      }
      case 'L':
        // Addresses come from the web engine: UTF-8 text without NUL.
        if (is_address(rest)) event = PortalLoaded{std::string(rest)};
        break;
      case 'A':
      case 'C':
        if (is_address(rest)) event = ViewCommitted{View::Portal, std::string(rest)};
        break;
      case 'S': {
        const std::string asked = opened_in_portal.back();
        serve_local_page(app, View::Portal, asked, embedded_templates());
        event = ViewCommitted{View::Portal, asked};
        break;
      }
      case 'X':
        event = ViewCrashed{rest == "b" ? View::Bar : View::Portal};
        break;
      case 'U':
        event = ViewUnresponsive{rest == "b" ? View::Bar : View::Portal};
        break;
      case 'F':
      case 'R':
        if (is_address(rest)) event = NavigationFailed{View::Portal, std::string(rest), command == 'F'};
        break;
      case 'D':
      case 'E':
        if (is_address(rest)) {
          event = NavigationFailed{View::Portal, std::string(rest), false, true, command == 'E'};
        }
        break;
      case 'K':
        event = ViewFocus{View::Bar, rest == "1"};
        break;
      case 'N':
        if (is_address(rest)) event = ViewCommitted{View::Bar, std::string(rest)};
        break;
      default:
        break;
    }
    if (!event) continue;

    const AppState before = app;
    const bool was_configured = before.config.has_value();
    const std::size_t scripts_before = driver.recorded.scripts.size();
    const std::size_t opened_before = driver.recorded.opened.size();
    const std::size_t restarted_before = driver.recorded.restarted.size();
    const Step step = driver.send(*event);
    // The loop is never asked to wake for something already due: every step did it.
    QV_FUZZ_CHECK(!step.wake_at || *step.wake_at > driver.now());

    for (std::size_t k = scripts_before; k < driver.recorded.scripts.size(); ++k) {
      const auto& [view, script] = driver.recorded.scripts[k];
      QV_FUZZ_CHECK(is_known_script(view, script));
    }
    for (std::size_t k = opened_before; k < driver.recorded.opened.size(); ++k) {
      const auto& [view, address] = driver.recorded.opened[k];
      // The host only ever opens its own pages, and in the bar view only the bar page; in the
      // portal view also the document it showed last, in place of one it may not show.
      QV_FUZZ_CHECK(is_local_origin(address, origin) ||
                    (view == View::Portal && address == before.portal_document));
      if (view == View::Bar) QV_FUZZ_CHECK(may_show(app, origin, View::Bar, address));
      if (view == View::Portal) opened_in_portal.push_back(address);
      // Every address the host opens is its own navigation until the view says what became of it.
      QV_FUZZ_CHECK(host_navigating(app, view));
    }
    // The kiosk loads no page of the portal of its own accord more than twice within a
    // second (a document put back, a hung load carried on), whatever the pages do.
    for (std::size_t k = opened_before; k < driver.recorded.opened.size(); ++k) {
      if (!is_local_origin(driver.recorded.opened[k].second, origin)) portal_loads.push_back(driver.now());
    }
    for (std::size_t k = restarted_before; k < driver.recorded.restarted.size(); ++k) {
      if (!is_local_origin(driver.recorded.restarted[k].second, origin)) portal_loads.push_back(driver.now());
    }
    while (!portal_loads.empty() && driver.now() - portal_loads.front() >= std::chrono::seconds(1)) {
      portal_loads.pop_front();
    }
    QV_FUZZ_CHECK(portal_loads.size() <= 2);
    // A view is restarted only to go on with the host's own navigation.
    for (std::size_t k = restarted_before; k < driver.recorded.restarted.size(); ++k) {
      const auto& [view, address] = driver.recorded.restarted[k];
      const auto& host = host_navigation(before, view);
      QV_FUZZ_CHECK(host && host->address == address && !host->restarted);
    }
    if (app.unlocked_until && app.unlocked_until != before.unlocked_until) pin_accepted = true;
    // The configuration changes only through a setup from the setup page: before any
    // configuration once it was served, afterwards only at an address the host itself opened
    // after the PIN was accepted, never the plain one.
    if (app.config != before.config) {
      QV_FUZZ_CHECK(command == 'l');
      if (was_configured) {
        QV_FUZZ_CHECK(pin_accepted && sender.starts_with(std::string(origin) + "/setup?once="));
      } else {
        QV_FUZZ_CHECK(before.portal_document == sender);
      }
    }
    // Leaving needs the PIN once set up.
    if (control.exiting()) QV_FUZZ_CHECK(!was_configured || pin_accepted);
    // Only paper ids are held, and state.json always holds the state in memory.
    QV_FUZZ_CHECK(std::ranges::all_of(app.state.held, is_paper_id));
    QV_FUZZ_CHECK(load_state(user_dir) == app.state);
  }
  return 0;
}
