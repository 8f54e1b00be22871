#pragma once
// The kiosk's event loop on GLib's main loop: the loop's common work (kiosk/loop_core.h) done
// by an idle source, one timeout source for the state's earliest deadline, and the exit.
#include <cstdint>
#include <functional>
#include <string_view>

#include <glib.h>

#include "app/app_event.h"
#include "app/host.h"
#include "kiosk/loop_core.h"

namespace qv::gtk {

struct EventLoop {
  std::function<Instant()> now;
  LoopCore core;
  guint work_source = 0;      // idle source that does the loop's work, 0 when none
  guint deadline_source = 0;  // timeout source for the deadline, 0 when none
};

// Posts an event (loop_core.h: a view's report on itself is stepped at once). Never carries out
// effects from within this call. Dropped after the loop has ended.
void post_event(EventLoop& loop, LoopEvent event);

// A text a page posted in the view, with the address of the document that posted it.
void post_message(EventLoop& loop, View view, std::string_view text, std::string_view sender);

// Messages of the view that its bridge left out before they reached the program.
void count_dropped(EventLoop& loop, View view, std::uint64_t count);

// Runs the loop on the calling (main) thread: the first wake-up, then every posted event and
// every deadline, each stepped with `stepper` in turn. Returns once a step has ended the run.
void run_event_loop(EventLoop& loop, Stepper stepper);

}  // namespace qv::gtk
