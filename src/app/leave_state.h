#pragma once
// The leave under way: which phase of the invigilator's Exit app or Change school the bar is in.
// The unlock it runs under is a separate member of the state (AppState::unlocked_until); the
// flow that moves between the phases is in src/events/leave.h.
#include <chrono>
#include <variant>

namespace qv {

using Clock = std::chrono::steady_clock;
using Instant = Clock::time_point;

enum class LeaveKind { Exit, ChangeSchool };

// No leave under way.
struct NoLeave {
  bool operator==(const NoLeave&) const = default;
};

// A leave asked the portal page at `asked_at` which papers it holds, and waits for the answer.
struct AwaitingHeld {
  LeaveKind kind = LeaveKind::Exit;
  Instant asked_at;
  bool operator==(const AwaitingHeld&) const = default;
};

// The unsent-answers warning shows for this leave, until Continue anyway, Cancel or a new
// leave request.
struct Warned {
  LeaveKind kind = LeaveKind::Exit;
  bool operator==(const Warned&) const = default;
};

using LeavePhase = std::variant<NoLeave, AwaitingHeld, Warned>;

}  // namespace qv
