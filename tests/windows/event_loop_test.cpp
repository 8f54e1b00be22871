// The event loop: the first wake-up, queued events in order and never re-entrantly, the
// deadline wake-up, and the end.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "platform/windows/kiosk/event_loop.h"

namespace qv {
namespace {

using std::chrono::milliseconds;

// Reduces an event to a short label, so the tests can compare whole sequences as lists of strings.
// A loaded event keeps its url, which tells several posts apart; event types without a branch here
// come out as "message".
std::string name_of(const LoopEvent& event) {
  return std::visit(
      [](const auto& e) -> std::string {
        using T = std::decay_t<decltype(e)>;
        // T is the decayed type because `e` arrives as a const reference, which would match none
        // of these names. Being `if constexpr`, the branch that reads e.url is compiled for
        // PortalLoaded alone.
        if constexpr (std::is_same_v<T, LoopStarted>) return "started";
        if constexpr (std::is_same_v<T, DeadlinePassed>) return "tick";
        if constexpr (std::is_same_v<T, WindowResized>) return "resized";
        if constexpr (std::is_same_v<T, ScaleChanged>) return "scale";
        if constexpr (std::is_same_v<T, CloseRequested>) return "close";
        if constexpr (std::is_same_v<T, PortalLoaded>) return "loaded " + e.url;
        return "message";
      },
      event);
}

// A stepper that hands each event to `handler` when its step is carried out.
Stepper handing_to(std::function<void(const LoopEvent&, LoopControl&)> handler) {
  // Shared by both lambdas, so the position written by `take` still finds its event when `apply`
  // runs.
  auto taken = std::make_shared<std::vector<LoopEvent>>();
  return {.take =
              [taken](const LoopEvent& event) {
                taken->push_back(event);
                Step step;
                // The step carries the event's position as its script text: the first event gives
                // "0", the second "1". `apply` turns it back into an index.
                step.effects.push_back(RunScript{View::Bar, std::to_string(taken->size() - 1)});
                return step;
              },
          .apply = [taken, handler](const Step& step, LoopControl& control) {
            const auto& marker = std::get<RunScript>(step.effects.front()).script;
            handler((*taken)[std::stoul(marker)], control);
          }};
}

TEST(WindowsEventLoop, StartFirstThenEventsInOrderThenExit) {
  auto queue = std::make_shared<win::EventQueue>();
  const win::EventProxy proxy(queue);
  proxy.post(PortalLoaded{"a"});  // posted during start-up
  win::queue_event(*queue, WindowResized{});
  std::vector<std::string> seen;
  int depth = 0;
  win::run_event_loop(*queue, handing_to([&](const LoopEvent& event, LoopControl& control) {
    EXPECT_EQ(++depth, 1) << "the handler is never entered twice";
    seen.push_back(name_of(event));
    control.wait_until(Clock::now() + seconds(60));
    // Posted from inside the handler during "started", so "b" lines up behind "a" and the resize
    // that were queued before the loop ran.
    if (seen.size() == 1) proxy.post(PortalLoaded{"b"});  // delivered later, not now
    if (name_of(event) == "loaded b") {
      proxy.post(PortalLoaded{"after the exit"});
      control.exit();
      control.wait_until(Clock::now());  // an exit is final
    }
    --depth;
  }));
  EXPECT_EQ(seen, (std::vector<std::string>{"started", "loaded a", "resized", "loaded b"}));
  EXPECT_TRUE(queue->core.ended);
  EXPECT_FALSE(has_events(queue->core.queue)) << "events after the exit are dropped";
  proxy.post(PortalLoaded{"after the end"});
  EXPECT_FALSE(has_events(queue->core.queue)) << "a post after the end is dropped";
}

TEST(WindowsEventLoop, DeadlinePassesOnlyWhenDue) {
  win::EventQueue queue;
  std::vector<std::string> seen;
  Instant deadline{};
  win::run_event_loop(queue, handing_to([&](const LoopEvent& event, LoopControl& control) {
    const Instant now = Clock::now();
    seen.push_back(name_of(event));
    if (name_of(event) == "tick") {
      EXPECT_GE(now, deadline) << "a tick never comes before its deadline";
    }
    // The fourth wake-up ends the loop: the start and three ticks, each about 30 ms after the
    // deadline was set. Returning here leaves no new deadline behind the exit.
    if (seen.size() == 4) {
      control.exit();
      return;
    }
    deadline = now + milliseconds(30);
    control.wait_until(deadline);
  }));
  EXPECT_EQ(seen, (std::vector<std::string>{"started", "tick", "tick", "tick"}));
}

// The close request is queued before the loop starts, yet the handler runs once: the exit during
// the first wake-up leaves the queued event undelivered.
TEST(WindowsEventLoop, ExitOnTheFirstWakeUp) {
  win::EventQueue queue;
  win::queue_event(queue, CloseRequested{});
  int calls = 0;
  win::run_event_loop(queue, handing_to([&](const LoopEvent&, LoopControl& control) {
    ++calls;
    control.exit();
  }));
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(queue.core.ended);
}

}  // namespace
}  // namespace qv
