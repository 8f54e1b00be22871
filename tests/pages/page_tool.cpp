// Answers one local page request the way the kiosk does, for the page tests in a browser.
//
//   qv_page_tool STATE URI   prints {"status", "headers", "body"} as JSON on one line
//   qv_page_tool --lockdown  prints the portal lockdown script
//
// STATE is a JSON object: "portal" (present: the computer is set up with that portal
// address), "held" (list of strings), "last_url", "pending_target", "notice" (strings),
// "pause" (milliseconds the connect page waits after repeated crashes), "setup_permitted"
// (boolean: the host opens URI for a change of school), "host_opened" (boolean: the host itself
// opens URI, so the connect page gets the host's target and pause), "elsewhere" (string: the
// kiosk's trip was sent to that host, so "/elsewhere" names it), "access" (list of the words
// state.json keeps for the access arrangements), "sign_in" (list of the computer's sign-in
// hosts, with "portal"). Missing members take their
// start values. "/bar" is asked for by the bar view, every other page by the
// portal view.
#include <chrono>
#include <cstdint>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/addresses.h"
#include "pages/lockdown.h"
#include "pages/page_server.h"

namespace {

std::optional<qv::AppState> state_from(const nlohmann::json& in, const std::string& uri) {
  if (!in.is_object()) return std::nullopt;
  qv::AppState app;
  if (auto it = in.find("portal"); it != in.end() && it->is_string()) {
    app.config = qv::Config{"school", it->get<std::string>(), std::string(32, '0'),
                            std::string(64, '0'), {}};
    if (auto hosts = in.find("sign_in"); hosts != in.end() && hosts->is_array()) {
      for (const auto& host : *hosts) {
        if (host.is_string()) app.config->sign_in.push_back(host.get<std::string>());
      }
    }
  }
  if (auto it = in.find("held"); it != in.end() && it->is_array()) {
    for (const auto& id : *it) {
      if (id.is_string()) app.state.held.push_back(id.get<std::string>());
    }
  }
  if (auto it = in.find("last_url"); it != in.end() && it->is_string()) {
    app.state.last_url = it->get<std::string>();
  }
  if (auto it = in.find("pending_target"); it != in.end() && it->is_string()) {
    app.pending_target = it->get<std::string>();
  }
  if (auto it = in.find("notice"); it != in.end() && it->is_string()) {
    app.update_notice = it->get<std::string>();
  }
  if (auto it = in.find("pause"); it != in.end() && it->is_number_unsigned()) {
    app.connect_pause = std::chrono::milliseconds(it->get<std::uint64_t>());
  }
  if (auto it = in.find("access"); it != in.end() && it->is_array()) {
    std::vector<std::string> words;
    for (const auto& word : *it) {
      if (word.is_string()) words.push_back(word.get<std::string>());
    }
    app.state.access = qv::access_from_words(words);
  }
  if (in.value("setup_permitted", false)) app.setup_permission = qv::SetupPermission{uri};
  if (in.value("host_opened", false)) app.portal_navigation = qv::HostNavigation{uri};
  if (auto it = in.find("elsewhere"); it != in.end() && it->is_string()) {
    app.elsewhere = qv::Elsewhere{it->get<std::string>(), qv::NetworkError::None, 0, std::nullopt};
  }
  return app;
}

// The view that asks for the page: the bar view for the bar page, the portal view otherwise.
qv::View view_asking(std::string_view uri) {
  // The page tests address the local pages as the Windows views do, or by bare path.
  const auto path = qv::local_path(uri, "http://qvexam.localhost");
  std::string_view bare = path ? *path : uri.substr(0, uri.find_first_of("?#"));
  return bare == "/bar" ? qv::View::Bar : qv::View::Portal;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "--lockdown") {
    std::cout << qv::lockdown_script();
    return 0;
  }
  if (argc != 3) {
    std::cerr << "usage: qv_page_tool STATE URI | qv_page_tool --lockdown\n";
    return 2;
  }
  const nlohmann::json in = nlohmann::json::parse(argv[1], nullptr, false);
  const std::string uri = argv[2];
  std::optional<qv::AppState> app = state_from(in, uri);
  if (!app) {
    std::cerr << "STATE is not a JSON object\n";
    return 2;
  }
  const qv::PageResponse response =
      qv::serve_local_page(*app, view_asking(uri), uri, qv::embedded_templates());
  nlohmann::json out = {
      {"status", response.status}, {"headers", response.headers}, {"body", response.body}};
  std::cout << out.dump() << '\n';
  return 0;
}
