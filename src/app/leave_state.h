#pragma once
// The invigilator's unlock and leave as one state: which of its phases the bar is in. The flow
// that moves between them, and the states it allows, are in src/events/leave.h.
#include <chrono>
#include <optional>
#include <utility>
#include <variant>

namespace qv {

using Clock = std::chrono::steady_clock;
using Instant = Clock::time_point;

enum class LeaveKind { Exit, ChangeSchool };

// No unlock, no leave under way.
struct Locked {
  bool operator==(const Locked&) const = default;
};

// The PIN was accepted: the bar is unlocked while the time is before `until`.
struct Unlocked {
  Instant until;
  bool operator==(const Unlocked&) const = default;
};

// A leave asked the portal page at `asked_at` which papers it holds, and waits for the answer.
// The unlock it was asked under goes on running out meanwhile (nothing when there is none).
struct AwaitingHeld {
  LeaveKind kind = LeaveKind::Exit;
  Instant asked_at;
  std::optional<Instant> unlocked_until;
  bool operator==(const AwaitingHeld&) const = default;
};

// The unsent-answers warning shows for this leave, until Continue anyway, Cancel or a new
// leave request; it stays recorded when the unlock runs out.
struct Warned {
  LeaveKind kind = LeaveKind::Exit;
  std::optional<Instant> unlocked_until;
  bool operator==(const Warned&) const = default;
};

using LeaveState = std::variant<Locked, Unlocked, AwaitingHeld, Warned>;

// The end of the unlock the state runs under, or nothing.
std::optional<Instant> unlocked_until(const LeaveState& state);

// The leave that waits for the portal's answer, and when it asked; nothing when none waits.
std::optional<std::pair<LeaveKind, Instant>> awaited_leave(const LeaveState& state);

// The leave the warning shows for, or nothing.
std::optional<LeaveKind> warned_leave(const LeaveState& state);

// The same phase with the unlock running until `until` (Locked becomes Unlocked).
LeaveState with_unlock(const LeaveState& state, Instant until);

// The same phase without its unlock (Unlocked becomes Locked).
LeaveState without_unlock(const LeaveState& state);

// No leave under way, with the unlock the state runs under (Locked when there is none).
LeaveState without_leave(const LeaveState& state);

}  // namespace qv
