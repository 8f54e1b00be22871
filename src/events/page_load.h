#pragma once
// What the views show: a new document, and a load in the portal view that finished.
#include <chrono>
#include <string_view>

#include "events/step_context.h"

namespace qv {

// The view shows a new document: the host's navigation there has ended. A document the view
// may not show (one the engine could not refuse before it was shown, such as about:blank) is
// replaced at once: in the bar view by the bar page, in the portal view as events/refusals.h
// says. In the portal view the connect page that the host opened
// takes its target and pause with it, and the setup permission follows the document.
// A document the engine made up itself (answered false) counts as one the view may not show.
void on_committed(StepContext& context, View view, std::string_view address,
                  bool answered = true);

// How long at most the bar's first page waits for the portal view's first document.
inline constexpr std::chrono::milliseconds bar_start_wait{500};

// Opens the bar page that waited at start (AppState::bar_start_at), if it still waits.
void open_waiting_bar(StepContext& context);

// Records a page on the portal in state.json, scans it for held papers and, on the first
// such load since start or setup, asks the portal about updates. Other pages change nothing.
void on_portal_loaded(StepContext& context, std::string_view address);

}  // namespace qv
