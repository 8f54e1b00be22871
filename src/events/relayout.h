#pragma once
// Places the two views in the window's client area.
#include "events/handle_event.h"

namespace qv {

// Reads the window's client area and places both views; failures are ignored.
void relayout(HandlerContext& context);

}  // namespace qv
