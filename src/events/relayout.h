#pragma once
// Places the two views in the window's client area.
#include "app/layout.h"
#include "events/step_context.h"

namespace qv {

// Places both views in the client area; failures are ignored.
void relayout(StepContext& context, ClientArea area);

}  // namespace qv
