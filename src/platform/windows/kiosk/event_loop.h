#pragma once
// The kiosk's event loop on the main thread: the loop's common work (kiosk/loop_core.h), the
// window's messages and the wake-up at the state's earliest deadline, one at a time.
#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "app/app_event.h"
#include "app/host.h"
#include "kiosk/loop_core.h"

namespace qv::win {

struct EventQueue {
  LoopCore core;
  HWND wake_window = nullptr;  // posted to, so that a waiting loop looks at the queue
  // Called when the kiosk window has moved or changed its DPI: the views tell their
  // controllers (popups, input methods and accessibility follow the window).
  std::function<void()> window_moved;
  // Called when the kiosk window is activated again.
  std::function<void()> window_activated;
};

// Posts an event (loop_core.h: a view's report on itself is stepped at once); dropped when the
// loop has ended. Never carries out effects.
void queue_event(EventQueue& queue, LoopEvent event);

// What the views' handlers use to post the program's own events and their pages' messages.
class EventProxy {
 public:
  explicit EventProxy(std::shared_ptr<EventQueue> queue) : queue_(std::move(queue)) {}
  void post(AppEvent event) const { queue_event(*queue_, to_loop_event(std::move(event))); }
  // A zoom key pressed in the portal view.
  void post_zoom_key(ZoomKey key) const { queue_event(*queue_, key); }
  // A text a page posted in the view, with the address of the document that posted it.
  void post_message(View view, std::string_view text, std::string_view sender) const;
  // Messages of the view dropped before they reached the program's queue.
  void count_dropped(View view, std::uint64_t count) const;
  // Takes one message of the view's budget for a report the shell reads itself; false (counted
  // as dropped) when the page has posted too much.
  bool spend_message(View view) const;

 private:
  std::shared_ptr<EventQueue> queue_;
};

// Runs on the calling thread: LoopStarted first, then the window's messages, the queued
// events and DeadlinePassed whenever the state's earliest deadline comes, taking turns so that
// neither keeps the other waiting. Returns when a step has ended the run.
void run_event_loop(EventQueue& queue, Stepper stepper);

// The message posted to wake a waiting loop; windows ignore it.
inline constexpr UINT wake_message = WM_APP + 0x51;

}  // namespace qv::win
