/*
 * Takes queued events first, then one window message per pass, then the deadline, and sleeps only
 * when none has work. Events queued by a handler or window procedure wait for a later pass. On
 * exit, those left are dropped.
 */
#include "platform/windows/event_loop.h"

#include <algorithm>
#include <chrono>

namespace qv::win {
namespace {

// Milliseconds to wait for the deadline, rounded up so that the wait never ends early by our
// own rounding.
DWORD milliseconds_until(Instant deadline, Instant now) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
  // With 1.2 ms left this gives 2. The cap stays below INFINITE, which would mean no timeout.
  return static_cast<DWORD>(std::clamp<long long>(left, 0, INFINITE - 1));
}

}  // namespace

void queue_event(EventQueue& queue, LoopEvent event) {
  if (queue.ended) return;
  queue.pending.push_back(std::move(event));
  if (queue.wake_window != nullptr) PostMessageW(queue.wake_window, wake_message, 0, 0);
}

void run_event_loop(EventQueue& queue, const LoopHandler& handler) {
  LoopControl control;
  handler(LoopStarted{}, control);
  while (!control.exiting()) {
    if (!queue.pending.empty()) {
      const LoopEvent event = std::move(queue.pending.front());
      queue.pending.pop_front();
      handler(event, control);
      continue;
    }
    MSG message;
    if (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
      continue;
    }
    DWORD timeout = INFINITE;
    if (const auto deadline = control.deadline()) {
      const Instant now = Clock::now();
      if (now >= *deadline) {
        handler(DeadlinePassed{}, control);
        continue;
      }
      timeout = milliseconds_until(*deadline, now);
    }
    // The flag makes input already seen but still queued end the wait too; without it the loop
    // could sleep on waiting messages.
    MsgWaitForMultipleObjectsEx(0, nullptr, timeout, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  }
  queue.ended = true;
  queue.pending.clear();
}

}  // namespace qv::win
