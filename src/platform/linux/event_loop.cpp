#include "platform/linux/event_loop.h"

#include <gtk/gtk.h>

#include <chrono>

namespace qv::gtk {
namespace {

gboolean on_drain(gpointer data);
gboolean on_deadline(gpointer data);

void arm_drain(EventLoop& loop) {
  if (!loop.running || loop.ended || loop.drain_source != 0 || loop.queue.empty()) return;
  // Default priority, like the engine's own messages, so a busy page cannot starve the queue.
  loop.drain_source = g_idle_add_full(G_PRIORITY_DEFAULT, on_drain, &loop, nullptr);
}

void remove_source(guint& id) {
  if (id != 0) g_source_remove(std::exchange(id, 0u));
}

void end_loop(EventLoop& loop) {
  loop.ended = true;
  loop.queue.clear();
  remove_source(loop.drain_source);
  remove_source(loop.deadline_source);
  gtk_main_quit();
}

// One timeout source for the deadline the handler set last. A deadline whose wake-up was
// already delivered is not armed again, so a handler that sets none never spins the loop.
void arm_deadline(EventLoop& loop) {
  remove_source(loop.deadline_source);
  const auto deadline = loop.control.deadline();
  if (!deadline || deadline == loop.fired_deadline) return;
  const auto wait = *deadline - loop.now();
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(wait).count();
  const guint interval = ms <= 0 ? 0u : static_cast<guint>(ms);
  loop.deadline_source =
      g_timeout_add_full(G_PRIORITY_DEFAULT, interval, on_deadline, &loop, nullptr);
}

void deliver(EventLoop& loop, const LoopEvent& event) {
  loop.handler(event, loop.control);
  if (loop.control.exiting()) {
    end_loop(loop);
    return;
  }
  arm_deadline(loop);
}

gboolean on_drain(gpointer data) {
  auto& loop = *static_cast<EventLoop*>(data);
  if (loop.ended || loop.queue.empty()) {
    loop.drain_source = 0;
    return G_SOURCE_REMOVE;
  }
  LoopEvent event = std::move(loop.queue.front());
  loop.queue.pop_front();
  deliver(loop, event);
  if (loop.ended) return G_SOURCE_REMOVE;  // end_loop has already cleared the id
  if (loop.queue.empty()) {
    loop.drain_source = 0;
    return G_SOURCE_REMOVE;
  }
  return G_SOURCE_CONTINUE;
}

gboolean on_deadline(gpointer data) {
  auto& loop = *static_cast<EventLoop*>(data);
  // Clear the id first: GLib reuses ids, and deliver() may arm a new source.
  loop.deadline_source = 0;
  loop.fired_deadline = loop.control.deadline();
  deliver(loop, DeadlinePassed{});
  return G_SOURCE_REMOVE;
}

}  // namespace

void post_event(EventLoop& loop, LoopEvent event) {
  if (loop.ended) return;
  loop.queue.push_back(std::move(event));
  arm_drain(loop);
}

void run_event_loop(EventLoop& loop, EventHandler handler) {
  loop.handler = std::move(handler);
  loop.running = true;
  loop.queue.push_front(LoopStarted{});
  arm_drain(loop);
  gtk_main();
  loop.running = false;
}

}  // namespace qv::gtk
