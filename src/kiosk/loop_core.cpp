/*
 * Orders the loop's work so that effects run in the order their steps were taken. post either
 * steps an event at once, parking its effects in unapplied, or queues it; do_work and step_now
 * empty unapplied before they step anything else. Once a step's effects set the exit, ended turns
 * every later call into a no-op.
 */
#include "kiosk/loop_core.h"

#include <utility>

namespace qv {
namespace {

void carry_out(LoopCore& loop, const Step& step) {
  loop.stepper.apply(step, loop.control);
  if (loop.control.exiting()) {
    loop.ended = true;
    loop.unapplied.clear();
    clear_events(loop.queue);
  }
}

}  // namespace

void post(LoopCore& loop, LoopEvent event) {
  if (loop.ended) return;
  if (loop.running && is_view_fact(event)) {
    loop.unapplied.push_back(loop.stepper.take(event));
    return;
  }
  queue_event(loop.queue, std::move(event));
}

void post_message(LoopCore& loop, View view, std::string_view text, std::string_view sender,
                  Instant now) {
  if (loop.ended) return;
  offer_message(loop.queue, view, text, sender, now);
}

bool has_work(const LoopCore& loop) {
  return !loop.ended && (!loop.unapplied.empty() || has_events(loop.queue));
}

// Carries out the effects of the steps taken at once, oldest first: they come before those of
// any later step.
void apply_waiting(LoopCore& loop) {
  while (!loop.ended && !loop.unapplied.empty()) {
    const Step step = std::move(loop.unapplied.front());
    // The step leaves the deque before it is carried out, because carrying it out may clear the
    // deque or add to it.
    loop.unapplied.pop_front();
    carry_out(loop, step);
  }
}

void do_work(LoopCore& loop) {
  if (loop.ended) return;
  if (!loop.unapplied.empty()) {
    apply_waiting(loop);
    return;
  }
  if (auto event = take_event(loop.queue)) step_now(loop, *event);
}

void step_now(LoopCore& loop, const LoopEvent& event) {
  apply_waiting(loop);
  // One of the waiting steps may have ended the run, and then this event is not stepped.
  if (loop.ended) return;
  carry_out(loop, loop.stepper.take(event));
}

}  // namespace qv
