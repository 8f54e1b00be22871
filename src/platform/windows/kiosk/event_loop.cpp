/*
 * Runs the kiosk's main thread by turns: a batch of window messages, then a passed deadline or
 * queued work, and a wait only when none of these is left. Posting an event puts it in the shared
 * LoopCore and then posts a wake message, because a loop asleep in the system's wait would not
 * notice the queue by itself.
 */
#include "platform/windows/kiosk/event_loop.h"

#include "platform/windows/kiosk/page_dialog.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <utility>

namespace qv::win {
namespace {

// Window messages dispatched before the loop looks at its own work again.
constexpr int messages_per_turn = 64;

// Milliseconds to wait for the deadline, rounded up so that the wait never ends early by our
// own rounding.
DWORD milliseconds_until(Instant deadline, Instant now) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
  // The cap stays one below INFINITE, which the wait would take as no timeout. A deadline 1.2 ms
  // away gives 2, a passed one 0.
  return static_cast<DWORD>(std::clamp<long long>(left, 0, INFINITE - 1));
}

void wake(const EventQueue& queue) {
  // Without a window yet, the event just stays queued: the loop checks for work before it waits.
  if (queue.wake_window != nullptr) PostMessageW(queue.wake_window, wake_message, 0, 0);
}

}  // namespace

void queue_event(EventQueue& queue, LoopEvent event) {
  post(queue.core, std::move(event));
  wake(queue);
}

void EventProxy::post_message(View view, std::string_view text, std::string_view sender) const {
  qv::post_message(queue_->core, view, text, sender, Clock::now());
  wake(*queue_);
}

bool EventProxy::spend_message(View view) const {
  return qv::spend_message(queue_->core.queue, view, Clock::now());
}

void EventProxy::count_dropped(View view, std::uint64_t count) const {
  qv::count_dropped(queue_->core.queue, view, count, Clock::now());
}

void run_event_loop(EventQueue& queue, Stepper stepper) {
  LoopCore& core = queue.core;
  core.stepper = std::move(stepper);
  core.queue.log = [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); };
  core.running = true;
  step_now(core, LoopStarted{});
  while (!core.ended) {
    MSG message;
    // The limit keeps a flood of messages from holding up deadlines and work; what is left over is
    // taken next turn.
    for (int n = 0; n < messages_per_turn && !core.ended &&
                    PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE);
         ++n) {
      if (page_dialog_message(message)) continue;
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    if (core.ended) break;
    const auto deadline = core.control.deadline();
    const Instant now = Clock::now();
    // Deadlines go before queued work, so a long queue cannot delay them.
    if (deadline && now >= *deadline) {
      step_now(core, DeadlinePassed{});
      continue;
    }
    if (has_work(core)) {
      do_work(core);
      continue;
    }
    const DWORD timeout = deadline ? milliseconds_until(*deadline, now) : INFINITE;
    // MWMO_INPUTAVAILABLE also ends the wait for messages already seen but not removed, such as
    // those beyond the batch limit.
    MsgWaitForMultipleObjectsEx(0, nullptr, timeout, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  }
  core.running = false;
}

}  // namespace qv::win
