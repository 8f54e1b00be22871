#pragma once
// The tick: the loop woke up because two seconds passed without an event.
#include <chrono>

#include "events/step_context.h"

namespace qv {

// The held scan repeats on the tick once more than this has passed since the last scan.
inline constexpr std::chrono::seconds held_scan_period{20};

// Repeats the held scan while the portal view is on the portal, and decides a leave whose
// held answer is overdue with the stored list.
void tick(StepContext& context);

}  // namespace qv
