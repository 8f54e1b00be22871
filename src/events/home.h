#pragma once
// Home: back to the portal's start page.
#include "events/step_context.h"

namespace qv {

// "home": go_home and the keyboard focus to the portal view, once a configuration exists;
// nothing before.
void on_home(StepContext& context);

// Opens the connect page in the portal view, leading to the portal's start page, and ends a
// change of school's permission to show the setup page. Needs a configuration.
void go_home(StepContext& context);

}  // namespace qv
