#pragma once
// Leaving the exam: the invigilator's Exit app and Change school, from the request through the
// portal's answer about unsent papers and the warning to the exit or the setup page, and Cancel.
//
// Two independent members of the state (src/app/app_state.h):
//   unlocked_until   the PIN was accepted; a leave request or Continue anyway is taken while the
//                    time is before it. Before any configuration the bar counts as unlocked.
//                    Cancel, a crash of the bar, a change of school and a setup end it.
//   leave            the leave under way:
//     NoLeave                  the start; after Cancel, a crash of the bar, a decided leave.
//     AwaitingHeld{kind, at}   a request made while the portal view was on the portal asked the
//                              page which papers it holds. The "held" answer with the reason
//                              "exit", or its deadline more than 4 s after `at` (with the
//                              stored list), decides it, also when the unlock ran out meanwhile.
//                              A later request replaces it.
//     Warned{kind}             papers are held: the bar shows the warning. Continue anyway
//                              carries the leave out while unlocked; while locked it only
//                              resets the bar and the warning stays recorded. A new request
//                              starts the check again.
// A decided leave with nothing held is carried out: Exit ends the run, Change school locks the
// bar and opens the setup page.
#include <chrono>
#include <cstddef>

#include <nlohmann/json.hpp>

#include "events/step_context.h"

namespace qv {

// How long a leave waits for the portal's "held" answer before it is decided without it.
inline constexpr std::chrono::seconds leave_answer_wait{4};

// True when no configuration exists; otherwise while now is before the unlock's end.
bool is_unlocked(const AppState& app, Instant now);

// "exit" and "change_school": resets a locked bar; otherwise asks the portal page which papers
// it holds, or decides at once from the stored list when the portal view is not on the portal.
void on_leave_request(StepContext& context, LeaveKind kind);

// "held" from a page on the portal: stores the list (saving only when it changed) and, for the
// reason "exit", decides the leave that waits for it.
void on_held(StepContext& context, const nlohmann::json& message);

// Decides the leave that waits for the portal's answer with the stored list (its answer is
// overdue: events/deadlines.h).
void decide_waiting_leave(StepContext& context);

// "exit_anyway": carries out the leave the warning shows for, while unlocked; otherwise resets
// the bar.
void on_exit_anyway(StepContext& context);

// "cancel": locks the bar and drops a warning and a waiting leave. While the setup page of a
// change of school is open, it goes back to the portal as Home does. The keyboard focus goes
// back to the portal view.
void on_cancel(StepContext& context);

}  // namespace qv
