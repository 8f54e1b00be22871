/*
 * Tests addresses against the configuration through lies_within, and applies the same tests to the
 * portal view's recorded document. With no configuration or no document, the answer is false.
 */
#include "events/addresses.h"

#include "app/addresses.h"

namespace qv {

std::string local_page(std::string_view origin, std::string_view path) {
  // Nothing is put between the parts, so path must bring its own leading slash.
  std::string address(origin);
  address += path;
  return address;
}

bool on_portal(const AppState& app, std::string_view address) {
  return app.config.has_value() && lies_within(address, app.config->portal);
}

bool portal_view_on_portal(const AppState& app) {
  return app.portal_document && on_portal(app, *app.portal_document);
}

bool on_sign_in(const AppState& app, std::string_view address) {
  if (!app.config) return false;
  for (const std::string& host : app.config->sign_in) {
    if (lies_within(address, host)) return true;
  }
  return false;
}

bool portal_view_on_sign_in(const AppState& app) {
  return app.portal_document && on_sign_in(app, *app.portal_document);
}

}  // namespace qv
