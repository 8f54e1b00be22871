#pragma once
// The program's own events, posted by the views' handlers, and the wake-ups of the loop.
#include <string>
#include <variant>

#include <nlohmann/json.hpp>

#include "app/layout.h"

namespace qv {

// The two web views of the kiosk window.
enum class View { Bar, Portal };

// A message from the bar view: always a JSON object, with the address of the document that
// posted it.
struct BarMessage {
  std::string url;
  nlohmann::json value;
};

// A message from any page in the portal view, with the address of the document that posted it
// (scheme "://" authority path ["?" query]).
struct PortalMessage {
  std::string url;
  nlohmann::json value;
};

// A load in the portal view has finished (successfully or not).
struct PortalLoaded {
  std::string url;
};

// The portal view shows a new document (its main frame committed), at this address.
struct PortalCommitted {
  std::string url;
};

// The view's web process ended without being asked to (it crashed, was killed or ran out of
// memory): the view shows nothing until it opens a page again.
struct ViewCrashed {
  View view = View::Portal;
};

using AppEvent = std::variant<BarMessage, PortalMessage, PortalLoaded, PortalCommitted, ViewCrashed>;

// What the loop itself delivers besides AppEvents.
struct LoopStarted {};     // the loop's first wake-up
struct DeadlinePassed {};  // the wait deadline passed with no event: the tick
// The window's client area changed size or scale; the area as it is now.
struct WindowResized {
  ClientArea area;
};
struct ScaleChanged {
  ClientArea area;
};
struct CloseRequested {};

using LoopEvent = std::variant<LoopStarted, DeadlinePassed, WindowResized, ScaleChanged,
                               CloseRequested, BarMessage, PortalMessage, PortalLoaded,
                               PortalCommitted, ViewCrashed>;

inline LoopEvent to_loop_event(AppEvent event) {
  return std::visit([](auto&& e) -> LoopEvent { return std::move(e); }, std::move(event));
}

}  // namespace qv
