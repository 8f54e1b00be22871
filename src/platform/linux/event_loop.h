#pragma once
// The kiosk's event loop on GLib's main loop: a queue of events drained by an idle source,
// one timeout source for the wait deadline that the handler sets, and the exit.
#include <deque>
#include <functional>
#include <optional>

#include <glib.h>

#include "app/app_event.h"
#include "app/host.h"

namespace qv::gtk {

using EventHandler = std::function<void(const LoopEvent&, LoopControl&)>;

struct EventLoop {
  std::function<Instant()> now;
  EventHandler handler;
  LoopControl control;
  std::deque<LoopEvent> queue;
  guint drain_source = 0;    // idle source that delivers queued events, 0 when none
  guint deadline_source = 0; // timeout source for the wait deadline, 0 when none
  std::optional<Instant> fired_deadline;  // the deadline whose wake-up was last delivered
  bool running = false;
  bool ended = false;
};

// Queues an event. It is delivered later, by the loop, never from within this call.
// After the loop has ended the event is dropped.
void post_event(EventLoop& loop, LoopEvent event);

// Runs the loop on the calling (main) thread: the first wake-up, then every queued event and
// every passed deadline, each handed to `handler` in turn. Returns once the handler has set
// the control to exit; the events still queued then are dropped.
void run_event_loop(EventLoop& loop, EventHandler handler);

}  // namespace qv::gtk
