#include "events/addresses.h"

#include <optional>

#include "app/addresses.h"

namespace qv {

std::string local_page(const Host& host, std::string_view path) {
  std::string address = host.origin;
  address += path;
  return address;
}

bool on_portal(const AppState& app, std::string_view address) {
  return app.config.has_value() && lies_within(address, app.config->portal);
}

bool portal_view_on_portal(HandlerContext& context) {
  std::optional<std::string> portal;
  {
    auto app = context.app->take();
    if (app->config) portal = app->config->portal;
  }
  if (!portal) return false;
  const Result<std::string> address = context.host.current_address(View::Portal);
  return address.has_value() && lies_within(*address, *portal);
}

}  // namespace qv
