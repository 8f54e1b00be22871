#pragma once
// The events waiting for the step, the same on every platform. They wait in three lanes, taken
// in this order: the kiosk's own (the loop's, the window's and the views'), the bar page's
// messages, the portal view's messages; so no page can put the invigilator's work behind its
// own. What a view's pages post passes a budget first: a burst of message_burst, then one
// every message_refill; the rest, and every text over the size cap, is dropped before it is
// parsed, and counted in the log.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/app_event.h"
#include "app/leave_state.h"

namespace qv {

inline constexpr std::size_t message_burst = 20;
inline constexpr std::chrono::milliseconds message_refill{50};
// Drops are written to the log at most this often for each view.
inline constexpr std::chrono::seconds drop_report_period{10};

// What one view's pages may still post.
struct MessageBudget {
  std::size_t left = message_burst;
  std::optional<Instant> refilled_at;
  std::uint64_t dropped = 0;  // since the last line in the log
  std::optional<Instant> reported_at;
};

struct EventQueue {
  std::deque<LoopEvent> kiosk;
  std::deque<LoopEvent> bar;
  std::deque<LoopEvent> portal;
  MessageBudget bar_budget;
  MessageBudget portal_budget;
  // Where a line about dropped messages goes; none drops them silently.
  std::function<void(const std::string& line)> log;
};

// Adds an event to its lane.
void queue_event(EventQueue& queue, LoopEvent event);

// A text posted in `view` by the document at `sender`: queued as that view's message when it is
// within the budget and the size cap and is one JSON object. True when queued.
bool offer_message(EventQueue& queue, View view, std::string_view text, std::string_view sender,
                   Instant now);

// Takes one message of the view's budget for a report that a shell reads itself out of a
// page's text; false, counted as dropped, when none is left.
bool spend_message(EventQueue& queue, View view, Instant now);

// Counts messages of the view that were left out before they reached the program (a bridge
// that keeps the same budget and cap in the page's own process).
void count_dropped(EventQueue& queue, View view, std::uint64_t count, Instant now);

// The next event, lanes in order; nothing when all are empty.
std::optional<LoopEvent> take_event(EventQueue& queue);

bool has_events(const EventQueue& queue);

// Drops every waiting event.
void clear_events(EventQueue& queue);

}  // namespace qv
