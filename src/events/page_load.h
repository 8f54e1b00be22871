#pragma once
// A page finished loading in the portal view.
#include <string_view>

#include "events/handle_event.h"

namespace qv {

// Records a page on the portal in state.json, scans it for held papers and, on the first
// such load since start or setup, asks the portal about updates. Other pages change nothing.
void on_portal_loaded(HandlerContext& context, std::string_view address);

}  // namespace qv
