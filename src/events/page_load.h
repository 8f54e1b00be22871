#pragma once
// What the portal view shows: a new document, and a load that finished.
#include <string_view>

#include "events/step_context.h"

namespace qv {

// The portal view shows a new document. Ends the setup permission once the setup page is left;
// a document the view may not show (one the engine could not refuse before it was shown, such
// as about:blank) is replaced at once by the last one it showed, or by the connect page.
void on_portal_committed(StepContext& context, std::string_view address);

// Records a page on the portal in state.json, scans it for held papers and, on the first
// such load since start or setup, asks the portal about updates. Other pages change nothing.
void on_portal_loaded(StepContext& context, std::string_view address);

}  // namespace qv
