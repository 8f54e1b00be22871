#pragma once
// What every platform's event loop does between its own waits, written once: the queue, the
// steps taken at once for what the views report of themselves, and the order of the work.
//
// A view's report on its own document and web process (is_view_fact: a commit, a failed load,
// a crash, a hang) is stepped the moment it is posted, inside the engine's callback, so that
// the next navigation decision the view asks for sees it; the step's effects wait for the loop,
// which carries them out before it takes the next queued event. Everything else is queued.
#include <deque>
#include <functional>

#include "app/app_event.h"
#include "app/effects.h"
#include "app/host.h"
#include "kiosk/event_queue.h"

namespace qv {

// How the loop steps: `take` takes a step for an event (changing the state, never touching the
// views), `apply` carries a step's effects out and sets the control.
struct Stepper {
  std::function<Step(const LoopEvent&)> take;
  std::function<void(const Step&, LoopControl&)> apply;
};

struct LoopCore {
  Stepper stepper;
  EventQueue queue;
  std::deque<Step> unapplied;  // steps taken at once whose effects wait for the loop
  LoopControl control;
  bool running = false;  // stepping starts with the loop; events posted before it queue
  bool ended = false;    // the run has ended: nothing more is stepped or queued
};

// Posts an event: a view fact is stepped at once while the loop runs; anything else queues.
// Dropped once the run has ended.
void post(LoopCore& loop, LoopEvent event);

// A text a view's page posted: queued within the budget (event_queue.h).
void post_message(LoopCore& loop, View view, std::string_view text, std::string_view sender,
                  Instant now);

// Whether do_work has anything to do.
bool has_work(const LoopCore& loop);

// One piece of work: the effects of the steps taken at once, or else the step of the next
// queued event with its effects. Ends the run when a step asks for it.
void do_work(LoopCore& loop);

// Steps one event at once with its effects (the loop's start and its deadlines), after the
// effects of the steps taken at once before it.
void step_now(LoopCore& loop, const LoopEvent& event);

}  // namespace qv
