/*
 * Sorts waiting events into lanes and meters what each view's pages may add to them. A page's text
 * enters through offer_message, which spends from the view's budget, parses the text and queues
 * the result; spend_message and count_dropped change the budget alone. queue_event checks no
 * budget, so the program's own events are not held back. Nothing here locks: calls on one queue
 * must not overlap.
 */
#include "kiosk/event_queue.h"

#include <algorithm>
#include <utility>

#include "events/view_policy.h"

namespace qv {
namespace {

// Takes one message from the budget at `now`; false when none is left.
bool spend(MessageBudget& budget, Instant now) {
  // The first call only starts the clock, as the budget begins full.
  if (!budget.refilled_at) budget.refilled_at = now;
  const auto earned = (now - *budget.refilled_at) / message_refill;
  if (earned > 0) {
    // Whole refills are credited and the mark moves on by just those, so part of a refill is not
    // lost: 120 ms after the mark, 2 messages are earned, the mark moves 100 ms and 20 ms count
    // towards the next.
    budget.left = std::min<std::size_t>(message_burst, budget.left + static_cast<std::size_t>(earned));
    *budget.refilled_at += earned * message_refill;
    if (budget.left == message_burst) budget.refilled_at = now;
  }
  if (budget.left == 0) return false;
  budget.left -= 1;
  return true;
}

void report_drops(EventQueue& queue, View view, MessageBudget& budget, Instant now) {
  if (budget.dropped == 0 || !queue.log) return;
  // Drops inside the period stay in the count and go out with a later call for the same view; no
  // timer writes them.
  if (budget.reported_at && now - *budget.reported_at < drop_report_period) return;
  queue.log("Quorvane Exam: dropped " + std::to_string(budget.dropped) + " message" +
            (budget.dropped == 1 ? "" : "s") + " from the " +
            (view == View::Bar ? "bar" : "portal") +
            " view's pages (over the budget or the size cap)");
  budget.dropped = 0;
  budget.reported_at = now;
}

std::deque<LoopEvent>& lane(EventQueue& queue, const LoopEvent& event) {
  if (std::holds_alternative<BarMessage>(event)) return queue.bar;
  if (std::holds_alternative<PortalMessage>(event)) return queue.portal;
  return queue.kiosk;
}

}  // namespace

void queue_event(EventQueue& queue, LoopEvent event) {
  lane(queue, event).push_back(std::move(event));
}

bool offer_message(EventQueue& queue, View view, std::string_view text, std::string_view sender,
                   Instant now) {
  MessageBudget& budget = view == View::Bar ? queue.bar_budget : queue.portal_budget;
  std::optional<AppEvent> event;
  // The size is tested first, so a text over the cap is counted as dropped without using up a
  // message.
  if (text.size() <= message_size_cap && spend(budget, now)) {
    event = view == View::Bar ? bar_message(text, sender) : portal_message(text, sender);
  } else {
    budget.dropped += 1;
  }
  report_drops(queue, view, budget, now);
  // A text that is not a JSON object ends here: it has used up a message but is not counted as
  // dropped.
  if (!event) return false;
  queue_event(queue, to_loop_event(std::move(*event)));
  return true;
}

bool spend_message(EventQueue& queue, View view, Instant now) {
  MessageBudget& budget = view == View::Bar ? queue.bar_budget : queue.portal_budget;
  const bool spent = spend(budget, now);
  if (!spent) budget.dropped += 1;
  report_drops(queue, view, budget, now);
  return spent;
}

void count_dropped(EventQueue& queue, View view, std::uint64_t count, Instant now) {
  MessageBudget& budget = view == View::Bar ? queue.bar_budget : queue.portal_budget;
  budget.dropped += count;
  report_drops(queue, view, budget, now);
}

std::optional<LoopEvent> take_event(EventQueue& queue) {
  // Each call starts again at the kiosk lane, so a portal message waits until both other lanes are
  // empty.
  for (auto* waiting : {&queue.kiosk, &queue.bar, &queue.portal}) {
    if (waiting->empty()) continue;
    LoopEvent event = std::move(waiting->front());
    waiting->pop_front();
    return event;
  }
  return std::nullopt;
}

bool has_events(const EventQueue& queue) {
  return !queue.kiosk.empty() || !queue.bar.empty() || !queue.portal.empty();
}

// The budgets and drop counts stay as they are.
void clear_events(EventQueue& queue) {
  queue.kiosk.clear();
  queue.bar.clear();
  queue.portal.clear();
}

}  // namespace qv
