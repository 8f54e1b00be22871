#pragma once
// The kiosk's event loop on the main thread: the program's posted events, the window's events
// and the wake-up when the handler's deadline passes, delivered one at a time.
#include <windows.h>

#include <deque>
#include <functional>
#include <memory>

#include "app/app_event.h"
#include "app/host.h"

namespace qv::win {

// Events waiting for the handler, in the order they came.
struct EventQueue {
  std::deque<LoopEvent> pending;
  bool ended = false;          // the loop has ended: nothing more is queued
  HWND wake_window = nullptr;  // posted to, so that a waiting loop looks at the queue
};

// Adds an event; dropped when the loop has ended. Never runs the handler.
void queue_event(EventQueue& queue, LoopEvent event);

// What the views' handlers use to post the program's own events into the loop.
class EventProxy {
 public:
  explicit EventProxy(std::shared_ptr<EventQueue> queue) : queue_(std::move(queue)) {}
  void post(AppEvent event) const { queue_event(*queue_, to_loop_event(std::move(event))); }

 private:
  std::shared_ptr<EventQueue> queue_;
};

using LoopHandler = std::function<void(const LoopEvent&, LoopControl&)>;

// Runs on the calling thread: LoopStarted first, then every queued event in order, and
// DeadlinePassed whenever the handler's wait deadline passes with no event. Window messages
// are dispatched meanwhile. Returns when the handler has set the control to exit (after that
// event); the queue is then marked ended.
void run_event_loop(EventQueue& queue, const LoopHandler& handler);

// The message posted to wake a waiting loop; windows ignore it.
inline constexpr UINT wake_message = WM_APP + 0x51;

}  // namespace qv::win
