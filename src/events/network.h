#pragma once
// The network state the bar shows: one for the whole kiosk, kept in the core (app.online), so
// that the bar and the waiting page never disagree.
//
//   reports   "network" {online} after each probe of the portal: from the bar page, and from
//             the connect page while the portal view shows it (the page that says "Waiting for
//             the internet" while its tries fail). While the connect page shows, only its tries
//             count; otherwise the bar's own probes.
//   the bar   is told each change (bar.network(online)); a bar shown anew reads it from its
//             page's configuration.
#include <nlohmann/json.hpp>

#include "events/step_context.h"

namespace qv {

// A probe's answer, posted by the bar page (View::Bar) or by the connect page the portal view
// shows (View::Portal; the caller has checked the sender).
void on_network_report(StepContext& context, View from, const nlohmann::json& message);

// Whether the portal view shows the connect page.
bool shows_connect_page(const AppState& app, std::string_view origin);

}  // namespace qv
