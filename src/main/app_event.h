#pragma once
// The program's own events, posted by the views' handlers, and the wake-ups of the loop.
#include <string>
#include <variant>

#include <nlohmann/json.hpp>

namespace qv {

// A message from the bar view: always a JSON object, with the posting page's address as the
// view reported it (only local pages may post there).
struct BarMessage {
  std::string url;
  nlohmann::json value;
};

// A message from any page in the portal view, with the posting page's address
// (scheme "://" authority path ["?" query]) as the view reported it.
struct PortalMessage {
  std::string url;
  nlohmann::json value;
};

// A load in the portal view has finished (successfully or not).
struct PortalLoaded {
  std::string url;
};

using AppEvent = std::variant<BarMessage, PortalMessage, PortalLoaded>;

// What the loop itself delivers besides AppEvents.
struct LoopStarted {};     // the loop's first wake-up
struct DeadlinePassed {};  // the wait deadline passed with no event: the tick
struct WindowResized {};
struct ScaleChanged {};
struct CloseRequested {};

using LoopEvent = std::variant<LoopStarted, DeadlinePassed, WindowResized, ScaleChanged,
                               CloseRequested, BarMessage, PortalMessage, PortalLoaded>;

inline LoopEvent to_loop_event(AppEvent event) {
  return std::visit([](auto&& e) -> LoopEvent { return std::move(e); }, std::move(event));
}

}  // namespace qv
