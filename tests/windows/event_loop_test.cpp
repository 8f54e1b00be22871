// The event loop: the first wake-up, queued events in order and never re-entrantly, the
// deadline wake-up, and the end.
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "platform/windows/event_loop.h"

namespace qv {
namespace {

using std::chrono::milliseconds;

std::string name_of(const LoopEvent& event) {
  return std::visit(
      [](const auto& e) -> std::string {
        using T = std::decay_t<decltype(e)>;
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

TEST(WindowsEventLoop, StartFirstThenEventsInOrderThenExit) {
  auto queue = std::make_shared<win::EventQueue>();
  const win::EventProxy proxy(queue);
  proxy.post(PortalLoaded{"a"});  // posted during start-up
  win::queue_event(*queue, WindowResized{});
  std::vector<std::string> seen;
  int depth = 0;
  win::run_event_loop(*queue, [&](const LoopEvent& event, LoopControl& control) {
    EXPECT_EQ(++depth, 1) << "the handler is never entered twice";
    seen.push_back(name_of(event));
    control.wait_until(Clock::now() + seconds(60));
    if (seen.size() == 1) proxy.post(PortalLoaded{"b"});  // delivered later, not now
    if (name_of(event) == "loaded b") {
      proxy.post(PortalLoaded{"after the exit"});
      control.exit();
      control.wait_until(Clock::now());  // an exit is final
    }
    --depth;
  });
  EXPECT_EQ(seen, (std::vector<std::string>{"started", "loaded a", "resized", "loaded b"}));
  EXPECT_TRUE(queue->ended);
  EXPECT_TRUE(queue->pending.empty()) << "events after the exit are dropped";
  proxy.post(PortalLoaded{"after the end"});
  EXPECT_TRUE(queue->pending.empty()) << "a post after the end is dropped";
}

TEST(WindowsEventLoop, DeadlinePassesOnlyWhenDue) {
  win::EventQueue queue;
  std::vector<std::string> seen;
  Instant deadline{};
  win::run_event_loop(queue, [&](const LoopEvent& event, LoopControl& control) {
    const Instant now = Clock::now();
    seen.push_back(name_of(event));
    if (name_of(event) == "tick") {
      EXPECT_GE(now, deadline) << "a tick never comes before its deadline";
    }
    if (seen.size() == 4) {
      control.exit();
      return;
    }
    deadline = now + milliseconds(30);
    control.wait_until(deadline);
  });
  EXPECT_EQ(seen, (std::vector<std::string>{"started", "tick", "tick", "tick"}));
}

TEST(WindowsEventLoop, ExitOnTheFirstWakeUp) {
  win::EventQueue queue;
  win::queue_event(queue, CloseRequested{});
  int calls = 0;
  win::run_event_loop(queue, [&](const LoopEvent&, LoopControl& control) {
    ++calls;
    control.exit();
  });
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(queue.ended);
}

}  // namespace
}  // namespace qv
