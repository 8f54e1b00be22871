#pragma once
// A view whose web process ended unasked opens its page again: the portal view the connect
// page (which leads back to the portal, to a held paper first), the bar view a locked bar.
// A view that keeps crashing rests a while first.
#include <chrono>
#include <cstddef>

#include "events/step_context.h"

namespace qv {

// A view that crashes this many times within crash_window rests for crash_rest.
inline constexpr std::size_t crashes_before_rest = 3;
inline constexpr std::chrono::seconds crash_window{60};
inline constexpr std::chrono::seconds crash_rest{30};

// Records a crash at `now`; true when it is the crashes_before_rest-th within crash_window.
bool record_crash(CrashRecord& record, Instant now);

// The view's web process ended: opens its page again, at once or after a rest.
void on_view_crashed(StepContext& context, View view);

// Opens the bar again: its rest is over (events/deadlines.h).
void reopen_rested_bar(StepContext& context);

}  // namespace qv
