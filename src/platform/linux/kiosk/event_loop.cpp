#include "platform/linux/kiosk/event_loop.h"

#include <gtk/gtk.h>

#include <chrono>
#include <cstdio>
#include <utility>

namespace qv::gtk {
namespace {

gboolean on_work(gpointer data);
gboolean on_deadline(gpointer data);

void remove_source(guint& id) {
  if (id != 0) g_source_remove(std::exchange(id, 0u));
}

// One timeout source for the deadline of the last step carried out.
void arm_deadline(EventLoop& loop) {
  remove_source(loop.deadline_source);
  const auto deadline = loop.core.control.deadline();
  if (!deadline) return;
  const auto wait = *deadline - loop.now();
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(wait).count();
  const guint interval = ms <= 0 ? 0u : static_cast<guint>(ms);
  loop.deadline_source =
      g_timeout_add_full(G_PRIORITY_DEFAULT, interval, on_deadline, &loop, nullptr);
}

void arm_work(EventLoop& loop) {
  if (!loop.core.running || loop.work_source != 0 || !has_work(loop.core)) return;
  // Default priority, like input and the engine's own messages: neither starves the other.
  loop.work_source = g_idle_add_full(G_PRIORITY_DEFAULT, on_work, &loop, nullptr);
}

// After a piece of work: the run's end, or the next deadline.
void settle(EventLoop& loop) {
  if (loop.core.ended) {
    remove_source(loop.work_source);
    remove_source(loop.deadline_source);
    if (gtk_main_level() > 0) gtk_main_quit();
    return;
  }
  arm_deadline(loop);
}

gboolean on_work(gpointer data) {
  auto& loop = *static_cast<EventLoop*>(data);
  do_work(loop.core);
  settle(loop);
  if (loop.core.ended) return G_SOURCE_REMOVE;  // settle has already cleared the id
  if (!has_work(loop.core)) {
    loop.work_source = 0;
    return G_SOURCE_REMOVE;
  }
  return G_SOURCE_CONTINUE;
}

gboolean on_deadline(gpointer data) {
  auto& loop = *static_cast<EventLoop*>(data);
  // Clear the id first: GLib reuses ids, and the step may arm a new source.
  loop.deadline_source = 0;
  step_now(loop.core, DeadlinePassed{});
  settle(loop);
  return G_SOURCE_REMOVE;
}

}  // namespace

void post_event(EventLoop& loop, LoopEvent event) {
  post(loop.core, std::move(event));
  arm_work(loop);
}

void post_message(EventLoop& loop, View view, std::string_view text, std::string_view sender) {
  qv::post_message(loop.core, view, text, sender, loop.now());
  arm_work(loop);
}

void count_dropped(EventLoop& loop, View view, std::uint64_t count) {
  qv::count_dropped(loop.core.queue, view, count, loop.now());
}

void run_event_loop(EventLoop& loop, Stepper stepper) {
  loop.core.stepper = std::move(stepper);
  loop.core.queue.log = [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); };
  loop.core.running = true;
  step_now(loop.core, LoopStarted{});
  settle(loop);
  if (!loop.core.ended) {
    arm_work(loop);
    gtk_main();
  }
  loop.core.running = false;
}

}  // namespace qv::gtk
