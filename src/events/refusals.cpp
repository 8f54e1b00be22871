#include "events/refusals.h"

#include <algorithm>

#include "app/addresses.h"
#include "app/local_pages.h"
#include "events/addresses.h"
#include "events/navigation.h"
#include "events/network.h"

namespace qv {
namespace {

constexpr std::size_t shown_length = 100;

// The address as one line of plain text: no control characters, at most 300 characters.
std::string printable(std::string_view address) {
  std::string line(address.substr(0, 300));
  for (char& c : line) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  }
  return line;
}

// Writes the refusal once a minute for each address; entries older than that are forgotten.
void report_refusal(StepContext& context, std::string_view address) {
  auto& reported = context.app.refusals_reported;
  const Instant now = context.now();
  std::erase_if(reported, [now](const auto& entry) { return now - entry.second >= report_period; });
  const std::string key = printable(address);
  if (!reported.try_emplace(key, now).second) return;
  context.report("Quorvane Exam: the portal view refused " + key +
                 ", which is not part of the exam portal.");
}

// Shows the elsewhere page for a trip sent to `address`, or failed there for `failure`, with
// the next try after the wait.
void show_elsewhere(StepContext& context, std::string_view address,
                    NetworkError failure = NetworkError::None) {
  AppState& app = context.app;
  const std::uint32_t tries = app.elsewhere ? app.elsewhere->tries : 0;
  app.elsewhere = Elsewhere{shown_host(address), failure, tries, context.now() + retry_wait(tries)};
  context.open_address(View::Portal, local_page(context.env.origin, elsewhere_path));
}

}  // namespace

std::string failure_words(NetworkError failure) {
  switch (failure) {
    case NetworkError::None: return "sent where the portal view may not go";
    case NetworkError::HostNotFound: return "the host was not found";
    case NetworkError::ConnectionRefused: return "the connection was refused";
    case NetworkError::Certificate: return "the certificate is not trusted";
    case NetworkError::TimedOut: return "no answer in time";
    case NetworkError::Other: return "the connection failed";
  }
  return "the connection failed";
}

std::string failure_word(NetworkError failure) {
  switch (failure) {
    case NetworkError::None: return "elsewhere";
    case NetworkError::HostNotFound: return "not_found";
    case NetworkError::ConnectionRefused: return "refused";
    case NetworkError::Certificate: return "certificate";
    case NetworkError::TimedOut: return "timeout";
    case NetworkError::Other: return "failed";
  }
  return "failed";
}

std::string shown_host(std::string_view address) {
  if (const auto scheme_end = address.find("://"); scheme_end != std::string_view::npos) {
    const std::string_view rest = address.substr(scheme_end + 3);
    std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    // Credentials in the address are not the host.
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
      authority.remove_prefix(at + 1);
    }
    if (!authority.empty()) return printable(authority.substr(0, shown_length));
  }
  return printable(address.substr(0, std::min(address.find_first_of("?#"), shown_length)));
}

std::chrono::seconds retry_wait(std::uint32_t tries) {
  std::chrono::seconds wait = first_retry;
  for (std::uint32_t i = 0; i < tries && wait < longest_retry; ++i) wait *= 2;
  return std::min(wait, longest_retry);
}

void on_load_failed(StepContext& context, const NavigationFailed& failed) {
  AppState& app = context.app;
  // Decided before the host's navigation is settled: a redirect of the host's own navigation,
  // or the connect page's step on to the portal, is the kiosk's trip.
  const bool trip = failed.view == View::Portal && failed.refused && app.config &&
                    ((host_navigating(app, View::Portal) && failed.redirect) ||
                     shows_connect_page(app, context.env.origin));
  // The trip failed on the network on its way (at the portal or where it redirected): the
  // same page names what failed and where, instead of the engine's error page or nothing.
  const bool trip_failed = failed.view == View::Portal && !failed.refused && !failed.cancelled &&
                           failed.network != NetworkError::None && app.config &&
                           (shows_connect_page(app, context.env.origin) ||
                            (host_navigating(app, View::Portal) && !on_portal(app, failed.url)));
  // A page's own navigation refused while the host navigates (the page being left tries to go
  // elsewhere) is no end of the host's navigation.
  const auto& host = host_navigation(app, failed.view);
  const bool pages_own = failed.refused && !failed.redirect && host && failed.url != host->address;
  if (!pages_own) on_navigation_failed(context, failed.view, failed.url, failed.cancelled);
  if (trip_failed) {
    context.report("Quorvane Exam: the trip to the portal failed at " + printable(failed.url) +
                   ": " + failure_words(failed.network) + ".");
    show_elsewhere(context, failed.url, failed.network);
    return;
  }
  if (failed.view != View::Portal || !failed.refused) return;
  report_refusal(context, failed.url);
  // Anything else (a page's own navigation) leaves the page as it is.
  if (trip) show_elsewhere(context, failed.url);
}

void replace_refused_document(StepContext& context, std::string_view address) {
  AppState& app = context.app;
  const std::string& origin = context.env.origin;
  const Instant now = context.now();
  report_refusal(context, address);
  const auto& last = app.portal_document;
  if (!last || !may_show(app, origin, View::Portal, *last)) {
    context.open_address(View::Portal, local_page(origin, connect_path));
    return;
  }
  // Local pages cost the portal nothing; a portal page is loaded again only now and then.
  const bool local = is_local_origin(*last, origin);
  const auto& put = app.last_put_back;
  const bool resting = put && (put->address == *last || now - put->at < put_back_rest);
  if (!local && resting) {
    show_elsewhere(context, address);
    return;
  }
  if (!local) app.last_put_back = PutBack{*last, now};
  const std::string again = *last;
  context.open_address(View::Portal, again);
}

void retry_trip(StepContext& context) {
  AppState& app = context.app;
  if (!app.elsewhere) return;
  if (!app.config) {
    app.elsewhere.reset();
    return;
  }
  app.elsewhere->tries += 1;
  app.elsewhere->retry_at.reset();
  app.pending_target.reset();
  context.open_address(View::Portal, local_page(context.env.origin, connect_path));
}

void on_document_shown(AppState& app, std::string_view address, bool host_opened) {
  if (on_portal(app, address)) app.elsewhere.reset();
  auto& put = app.last_put_back;
  // The view shows another document than the one put back: only the time of the put-back
  // still counts (no two documents are put back within put_back_rest).
  if (put && !(host_opened && put->address == address)) put->address.reset();
}

}  // namespace qv
