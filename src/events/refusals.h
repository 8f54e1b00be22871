#pragma once
// Where a page or the portal sends the portal view that it may not go: never a loop, never a
// silent dead end.
//
// - A page's own navigation that the view refuses leaves the page as it is; nothing is loaded
//   again, however often the page asks.
// - A document the view may not show that the engine showed all the same (about:blank from a
//   page's refresh, say) is replaced by the last document the view showed, once: a document
//   that was put back and is then replaced again, before the view showed any other, is not
//   put back again, and no two documents are put back within put_back_rest. A page that keeps
//   asking is not loaded again and again: the elsewhere page shows instead.
// - The kiosk's own trip to the portal (the connect page it opens at start, for Home, for the
//   waiting page's return and after a crash, and that page's step on to the portal; a document
//   put back) sent by the portal where the view may not go shows the elsewhere page, which
//   names where, with Try again. The trip is tried again after first_retry, then after twice
//   as long each time, up to longest_retry.
// - The same trip failing on the network on its way (a host that does not resolve, a refused
//   connection, an untrusted certificate, a timeout), at the portal or where the portal
//   redirected it, shows the same page, naming what failed and where, with the same tries.
// - Each refusal is written to the error output, once a minute for each address.
#include <chrono>
#include <string>
#include <string_view>

#include "app/app_event.h"
#include "events/step_context.h"

namespace qv {

inline constexpr std::chrono::seconds put_back_rest{1};
inline constexpr std::chrono::seconds first_retry{15};
inline constexpr std::chrono::seconds longest_retry{300};
inline constexpr std::chrono::seconds report_period{60};

// A load of the view's main frame failed or was refused: the host's navigation is settled
// (events/navigation.h), and a refusal in the portal view is reported and, when it sent the
// kiosk's own trip elsewhere, the elsewhere page shows.
void on_load_failed(StepContext& context, const NavigationFailed& failed);

// The portal view shows a document it may not show at `address`: the last document it showed
// is put back when it may be, otherwise the elsewhere page shows.
void replace_refused_document(StepContext& context, std::string_view address);

// "retry" from the elsewhere page (its Try again), and its automatic tries
// (events/deadlines.h): the kiosk's trip to the portal again, through the connect page.
void retry_trip(StepContext& context);

// The portal view shows a document it may show, at `address`; `host_opened`: the host's own
// navigation opened it. A trip sent elsewhere has arrived once the document is on the portal;
// a document put back counts as put back until the view shows another.
void on_document_shown(AppState& app, std::string_view address, bool host_opened);

// The wait before the automatic try after `tries` tries.
std::chrono::seconds retry_wait(std::uint32_t tries);

// The words the error output gives for why the trip failed, and the word the elsewhere page
// is given ("elsewhere", "not_found", "refused", "certificate", "timeout", "failed").
std::string failure_words(NetworkError failure);
std::string failure_word(NetworkError failure);

// What the elsewhere page names: the host (and port) of a web address, else the address itself,
// at most 100 characters.
std::string shown_host(std::string_view address);

}  // namespace qv
