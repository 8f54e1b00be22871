#include "events/navigation.h"

#include "app/addresses.h"
#include "app/local_pages.h"
#include "events/addresses.h"
#include "events/setup.h"

namespace qv {
namespace {

// http: and https: addresses: what a server redirect may lead a frame to.
bool is_web_address(std::string_view address) {
  return address.starts_with("https://") || address.starts_with("http://");
}

// What a frame may show: web pages, and the documents a page makes itself. Nothing of the
// engine's own schemes (resource:, file:, the inspector's pages, the PDF viewer's) or any other.
bool is_page_made(std::string_view address) {
  if (address.starts_with("blob:") || address.starts_with("data:")) return true;
  for (const std::string_view made : {std::string_view("about:blank"), std::string_view("about:srcdoc")}) {
    if (address.starts_with(made)) {
      const std::string_view rest = address.substr(made.size());
      if (rest.empty() || rest.front() == '#' || rest.front() == '?') return true;
    }
  }
  return false;
}

bool is_frame_address(std::string_view address) {
  return is_web_address(address) || is_page_made(address);
}

// A sign-in host's page is the portal view's document only on the way from the portal: the
// view shows a page of the portal (a redirect or a navigation from it), of a sign-in host (the
// provider's own steps), or the connect page, whose only way on is the portal.
bool sign_in_reachable(const AppState& app, std::string_view origin) {
  const auto& shown = app.portal_document;
  if (!shown) return false;
  return on_portal(app, *shown) || on_sign_in(app, *shown) ||
         local_path(*shown, origin) == connect_path;
}

// Whether the view's frames are inside a sign-in host's page: the engine's top document where
// the shell names it, since the core's record of it follows a step later.
bool inside_sign_in_page(const AppState& app, View view, const NavigationRequest& request) {
  if (view != View::Portal) return false;
  if (!request.top.empty()) return on_sign_in(app, request.top);
  return portal_view_on_sign_in(app);
}

bool portal_may_show(const AppState& app, std::string_view origin, std::string_view address) {
  if (const auto path = local_path(address, origin)) {
    if (*path == connect_path) return true;
    if (*path == elsewhere_path) return app.elsewhere.has_value() && address == local_page(origin, elsewhere_path);
    return *path == setup_path && setup_may_open(app, address);
  }
  if (on_portal(app, address)) return true;
  return on_sign_in(app, address) && sign_in_reachable(app, origin);
}

}  // namespace

bool may_show(const AppState& app, std::string_view origin, View view, std::string_view address) {
  if (view == View::Bar) return address == local_page(origin, bar_path);
  return portal_may_show(app, origin, address);
}

bool may_show_response(const AppState& app, std::string_view origin, View view,
                       std::string_view address, int status) {
  const bool unfollowed_redirect = status >= 300 && status < 400 && status != 304;
  return !unfollowed_redirect && may_show(app, origin, view, address);
}

bool may_navigate(const AppState& app, std::string_view origin, View view,
                  const NavigationRequest& request) {
  const std::string_view address = request.address;
  if (const auto& host = host_navigation(app, view)) {
    return address == host->address ||
           (request.redirect && may_show(app, origin, view, address));
  }
  if (request.redirect && !is_web_address(address) && !is_local_origin(address, origin)) {
    return false;
  }
  if (view == View::Bar || is_local_origin(address, origin)) {
    return may_show(app, origin, view, address);
  }
  const bool provider_page = inside_sign_in_page(app, view, request);
  switch (request.frame) {
    case Frame::Main:
      return may_show(app, origin, view, address);
    case Frame::Sub:
      if (provider_page) return on_sign_in(app, address) || is_page_made(address);
      break;
    case Frame::Unknown:
      if (provider_page) {
        return on_sign_in(app, address) || on_portal(app, address) || is_page_made(address);
      }
      break;
  }
  return is_frame_address(address);
}

bool host_navigating(const AppState& app, View view) {
  return host_navigation(app, view).has_value();
}

void on_view_committed(StepContext& context, View view, std::string_view) {
  host_navigation(context.app, view).reset();
}

void on_navigation_failed(StepContext& context, View view, std::string_view address,
                          bool cancelled) {
  auto& host = host_navigation(context.app, view);
  if (!host) return;
  const bool its_own = address == host->address;
  if (cancelled && !its_own) return;  // a page's load that the host's own replaced
  if (cancelled && host->reopened) {
    host->reopened = false;  // the host's earlier load of the same address
    return;
  }
  if (cancelled && !host->restarted) {
    // The page being left stopped it: a page cannot stop it in a web process of its own.
    const std::string again = host->address;
    context.restart_view(view, again);
    return;
  }
  host.reset();
}

void on_view_unresponsive(StepContext& context, View view) {
  const auto& host = host_navigation(context.app, view);
  // A navigation already carried out again in a new web process is not ended twice.
  if (!host || host->restarted) return;
  const std::string address = host->address;
  context.restart_view(view, address);
}

}  // namespace qv
