/*
 * Reads and rewrites a leave state whose unlock deadline is kept inside the phase: Unlocked has
 * one, AwaitingHeld and Warned may have one, Locked has none. Nothing is changed in place; a
 * rewrite returns a new state, which the caller must store. The visits have no catch-all case, so
 * a new phase does not compile until they handle it.
 */
#include "app/leave_state.h"

#include "base/overloaded.h"

namespace qv {

// The instant comes back as stored, even when it has already passed; no clock is read here.
std::optional<Instant> unlocked_until(const LeaveState& state) {
  return std::visit(Overloaded{
                        [](const Locked&) -> std::optional<Instant> { return std::nullopt; },
                        [](const Unlocked& s) -> std::optional<Instant> { return s.until; },
                        [](const AwaitingHeld& s) { return s.unlocked_until; },
                        [](const Warned& s) { return s.unlocked_until; },
                    },
                    state);
}

std::optional<std::pair<LeaveKind, Instant>> awaited_leave(const LeaveState& state) {
  const auto* awaiting = std::get_if<AwaitingHeld>(&state);
  if (awaiting == nullptr) return std::nullopt;
  return std::pair(awaiting->kind, awaiting->asked_at);
}

std::optional<LeaveKind> warned_leave(const LeaveState& state) {
  const auto* warned = std::get_if<Warned>(&state);
  if (warned == nullptr) return std::nullopt;
  return warned->kind;
}

LeaveState with_unlock(const LeaveState& state, Instant until) {
  return std::visit(Overloaded{
                        [&](const Locked&) -> LeaveState { return Unlocked{until}; },
                        [&](const Unlocked&) -> LeaveState { return Unlocked{until}; },
                        [&](AwaitingHeld s) -> LeaveState {
                          // `s` is a copy, so the kind and `asked_at` carry over and the leave
                          // goes on under the new deadline.
                          s.unlocked_until = until;
                          return s;
                        },
                        [&](Warned s) -> LeaveState {
                          s.unlocked_until = until;
                          return s;
                        },
                    },
                    state);
}

LeaveState without_unlock(const LeaveState& state) {
  return std::visit(Overloaded{
                        [](const Locked&) -> LeaveState { return Locked{}; },
                        [](const Unlocked&) -> LeaveState { return Locked{}; },
                        [](AwaitingHeld s) -> LeaveState {
                          // Losing the unlock does not end the leave; without_leave then gives
                          // Locked.
                          s.unlocked_until.reset();
                          return s;
                        },
                        [](Warned s) -> LeaveState {
                          s.unlocked_until.reset();
                          return s;
                        },
                    },
                    state);
}

LeaveState without_leave(const LeaveState& state) {
  // A leave that ends hands back the deadline it carried, so Warned with one becomes Unlocked
  // until the same instant.
  if (const auto until = unlocked_until(state)) return Unlocked{*until};
  return Locked{};
}

}  // namespace qv
