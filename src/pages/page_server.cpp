#include "pages/page_server.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <utility>

#include "app/addresses.h"
#include "app/local_pages.h"
#include "config/school.h"
#include "embedded/bar_html.h"
#include "embedded/connect_html.h"
#include "embedded/elsewhere_html.h"
#include "embedded/setup_html.h"
#include "embedded/style_css.h"
#include "events/access.h"
#include "events/guard.h"
#include "events/media.h"
#include "events/refusals.h"
#include "events/setup.h"

namespace qv {
namespace {

PageResponse not_found() { return {404, {}, "not found"}; }

PageResponse page(std::string body) {
  return {200,
          {{"content-type", "text/html; charset=utf-8"}, {"cache-control", "no-store"}},
          std::move(body)};
}

// Every `placeholder` in `text` replaced by `value`, left to right, never looking inside
// what was put in.
std::string replace_all_once(std::string_view text, std::string_view placeholder,
                             std::string_view value) {
  std::string out;
  out.reserve(text.size() + value.size());
  std::size_t from = 0;
  for (std::size_t at = text.find(placeholder); at != std::string_view::npos;
       at = text.find(placeholder, from)) {
    out.append(text, from, at - from);
    out.append(value);
    from = at + placeholder.size();
  }
  out.append(text, from);
  return out;
}

// The path of a full address or of a bare path, without its query; "/" when empty.
std::string_view path_of(std::string_view uri) {
  const std::size_t scheme_end = uri.find("://");
  if (scheme_end != std::string_view::npos && scheme_end < uri.find_first_of("/?")) {
    const std::string_view rest = uri.substr(scheme_end + 3);
    const std::size_t path_start = rest.find_first_of("/?");
    uri = path_start == std::string_view::npos ? std::string_view{} : rest.substr(path_start);
  }
  const std::string_view path = uri.substr(0, uri.find('?'));
  return path.empty() ? std::string_view{"/"} : path;
}

// The short name of the school: the portal address without its scheme, and without
// "." + the default portal domain at its end.
std::string school_label(std::string_view portal) {
  const std::string_view domain = default_portal_domain();
  if (const std::size_t at = portal.find("://"); at != std::string_view::npos) {
    portal.remove_prefix(at + 3);
  }
  const std::size_t tail = domain.size() + 1;
  if (portal.size() >= tail && portal.ends_with(domain) &&
      portal[portal.size() - tail] == '.') {
    portal.remove_suffix(tail);
  }
  return std::string(portal);
}

// The address the connect page opens: the host's own target (Home's start page) for the
// connect page the host opens; otherwise a held paper, the last test page or the start page.
std::string connect_target(const AppState& app, bool host_opened) {
  const std::string& portal = app.config->portal;
  if (host_opened && app.pending_target) return *app.pending_target;
  for (const std::string& id : app.state.held) {
    if (!id.empty() && is_paper_id(id)) return portal + "/student/tests/" + id;
  }
  if (const auto& last = app.state.last_url;
      last && lies_within(*last, portal) &&
      std::string_view(*last).substr(portal.size()).starts_with("/student/tests/")) {
    return *last;
  }
  return portal + "/";
}

std::string build(std::string_view page_template, std::string_view style,
                  const nlohmann::json& object) {
  return fill_config(fill_style(page_template, style), object);
}

std::string bar_page(const AppState& app, const PageTemplates& templates) {
  nlohmann::json object = nlohmann::json::object();
  object["access"] = access_for_bar(app.state.access);
  object["notice"] = app.update_notice.value_or("");
  object["portal"] = app.config ? app.config->portal : "";
  object["school"] = app.config ? school_label(app.config->portal) : "not set up";
  // A prompt, a capture, an allowed device or a volume of this run, for a bar shown anew.
  if (!bar_media_is_plain(app)) object["media"] = bar_media_object(app);
  // The network state as the kiosk knows it (events/network.h); null before the first probe.
  object["online"] = app.online ? nlohmann::json(*app.online) : nlohmann::json(nullptr);
  return build(templates.bar, templates.style, object);
}

// The target and the pause that the host set are for the connect page it opens itself; the
// step spends them when the portal view shows that page.
std::string connect_page(const AppState& app, bool host_opened, const PageTemplates& templates) {
  nlohmann::json object = nlohmann::json::object();
  object["held"] = !app.state.held.empty();
  // After repeated crashes of the portal view the page waits this long before its first try.
  const auto& pause = app.connect_pause;
  object["pause"] = host_opened && pause ? pause->count() : 0;
  object["portal"] = app.config->portal;
  object["target"] = connect_target(app, host_opened);
  return build(templates.connect, templates.style, object);
}

// The sign-in hosts as the setup page's field shows them: separated by spaces.
std::string sign_in_field(const std::vector<std::string>& hosts) {
  std::string field;
  for (const std::string& host : hosts) field += (field.empty() ? "" : " ") + host;
  return field;
}

std::string setup_page(const AppState& app, const PageTemplates& templates) {
  nlohmann::json object = nlohmann::json::object();
  object["school"] = app.config ? nlohmann::json(school_label(app.config->portal)) : nullptr;
  // A change of school starts with the sign-in hosts the computer has, one field for them all.
  object["sign_in"] = app.config ? sign_in_field(app.config->sign_in) : "";
  return build(templates.setup, templates.style, object);
}

// Where the portal sent the kiosk's trip, as the page names it.
std::string elsewhere_page(const AppState& app, const PageTemplates& templates) {
  nlohmann::json object = nlohmann::json::object();
  object["host"] = app.elsewhere->host;
  object["failure"] = failure_word(app.elsewhere->failure);
  object["portal"] = app.config->portal;
  return build(templates.elsewhere, templates.style, object);
}

// The page for the request of `address` by `view`, or nothing: each view is served its own
// pages only, and once set up the setup page only at the one-time address of a change of
// school while its permission lasts.
std::optional<std::string> page_for(const AppState& app, View view, std::string_view address,
                                    const PageTemplates& templates) {
  const std::string_view path = path_of(address);
  if (view == View::Bar) {
    if (path == bar_path) return bar_page(app, templates);
    return std::nullopt;
  }
  if (path == connect_path) {
    if (!app.config) return setup_page(app, templates);
    const auto& host = app.portal_navigation;
    return connect_page(app, host && host->address == address, templates);
  }
  if (path == setup_path && setup_may_open(app, address)) return setup_page(app, templates);
  if (path == elsewhere_path && app.elsewhere && app.config) return elsewhere_page(app, templates);
  return std::nullopt;
}

}  // namespace

PageTemplates embedded_templates() {
  return {embedded::bar_html(), embedded::connect_html(), embedded::setup_html(),
          embedded::style_css(), embedded::elsewhere_html()};
}

PageResponse serve_local_page(const AppState& app, View view, std::string_view uri,
                              const PageTemplates& templates) {
  const std::string_view address = uri.substr(0, uri.find('#'));
  std::optional<std::string> body = page_for(app, view, address, templates);
  return body ? page(std::move(*body)) : not_found();
}

std::string fill_style(std::string_view page, std::string_view style) {
  return replace_all_once(page, "__STYLE__", style);
}

std::string fill_config(std::string_view page, const nlohmann::json& object) {
  // Invalid UTF-8 cannot reach here from the stored files; replace rather than throw.
  std::string json = object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  json = replace_all_once(json, "<", "\\u003c");
  json = replace_all_once(json, ">", "\\u003e");
  json = replace_all_once(json, "&", "\\u0026");
  return replace_all_once(page, "__CONFIG__", json);
}

}  // namespace qv
