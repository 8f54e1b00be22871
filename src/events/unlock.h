#pragma once
// The invigilator's PIN: the unlock and the lock-out after too many wrong PINs.
#include <chrono>
#include <cstdint>
#include <string_view>

#include "events/step_context.h"

namespace qv {

inline constexpr std::chrono::seconds unlock_period{120};
inline constexpr std::chrono::seconds pin_lockout_period{60};
// Wrong PINs in a row that start a lock-out (the count goes over this minus one).
inline constexpr std::uint32_t wrong_pins_before_lockout = 5;

// "pin": unlocks for 120 s (keeping a leave under way), counts a wrong PIN, or refuses every
// PIN during a lock-out.
void on_pin(StepContext& context, std::string_view typed);

}  // namespace qv
