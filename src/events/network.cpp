#include "events/network.h"

#include "app/local_pages.h"
#include "app/addresses.h"

namespace qv {

bool shows_connect_page(const AppState& app, std::string_view origin) {
  return app.portal_document && local_path(*app.portal_document, origin) == connect_path;
}

void on_network_report(StepContext& context, View from, const nlohmann::json& message) {
  AppState& app = context.app;
  if (!message.is_object()) return;
  const auto online = message.find("online");
  if (online == message.end() || !online->is_boolean()) return;
  // The waiting page's tries are the truth while it shows; the bar's probes wait.
  if (from == View::Bar && shows_connect_page(app, context.env.origin)) return;
  if (app.online == online->get<bool>()) return;
  app.online = online->get<bool>();
  context.run_script(View::Bar, *app.online ? "bar.network(true)" : "bar.network(false)");
}

}  // namespace qv
