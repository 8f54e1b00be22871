#pragma once
// Home: back to the portal's start page.
#include "events/step_context.h"

namespace qv {

// "home": the connect page, leading to the portal's start page; ends a change of school's
// permission to show the setup page. Nothing before any configuration.
void on_home(StepContext& context);

}  // namespace qv
