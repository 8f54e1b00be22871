#pragma once
// The program's own events, posted by the views' handlers, and the wake-ups of the loop.
#include <optional>
#include <string>
#include <variant>

#include <nlohmann/json.hpp>

#include "app/layout.h"
#include "app/media.h"
#include "app/view.h"

namespace qv {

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

// The view shows a new document (its main frame committed), at this address. `answered`: it is
// the answer to a request the view's policy let through at its response (or the engine's own
// page for a failed load); an engine that shows a document of its own making, such as the empty
// one it leaves for a redirect it would not follow, says false.
struct ViewCommitted {
  View view = View::Portal;
  std::string url;
  bool answered = true;
};

// Why a load failed on the network, as far as the shell can tell.
enum class NetworkError {
  None,               // not on the network (stopped, refused by the view's policy)
  HostNotFound,       // the host's name does not resolve
  ConnectionRefused,  // nothing listens at the host's port
  Certificate,        // the host's certificate is not trusted
  TimedOut,           // the host did not answer in time
  Other,              // any other failure of the connection
};

// A load of the view's main frame failed or was refused, at this address. `cancelled`: it was
// stopped (by the page, or by a later load), not refused or failed. `refused`: the view's
// policy refused it, and `url` is the address it refused; `redirect`: that address was a
// server redirect's target (where the shell can tell). `network`: why it failed otherwise.
struct NavigationFailed {
  View view = View::Portal;
  std::string url;
  bool cancelled = false;
  bool refused = false;
  bool redirect = false;
  NetworkError network = NetworkError::None;
};

// The view's web process ended without being asked to (it crashed, was killed or ran out of
// memory): the view shows nothing until it opens a page again.
struct ViewCrashed {
  View view = View::Portal;
};

// The view's web process stopped answering (a page in an endless script, say).
struct ViewUnresponsive {
  View view = View::Portal;
};

// The view took the keyboard focus (`focused`) or lost it.
struct ViewFocus {
  View view = View::Portal;
  bool focused = false;
};

// A page of the view asks for the microphone, the camera or both (getUserMedia). `id` is the
// shell's number for the request, by which the core answers it (AnswerMedia). `frame`: the
// address of the document that asks, where the engine tells it (WebView2 does; WebKitGTK does
// not, and the core then goes by the document the view shows).
struct MediaRequested {
  View view = View::Portal;
  MediaRequest request;
  std::optional<std::string> frame;
};

// The portal view started or stopped capturing from the device.
struct CaptureChanged {
  Device device = Device::Microphone;
  bool live = false;
};

using AppEvent = std::variant<BarMessage, PortalMessage, PortalLoaded, ViewCommitted,
                              NavigationFailed, ViewCrashed, ViewUnresponsive, ViewFocus,
                              MediaRequested, CaptureChanged>;

// What the loop itself delivers besides AppEvents.
struct LoopStarted {};     // the loop's first wake-up
struct DeadlinePassed {};  // the earliest deadline of the state has come
// The window's client area changed size or scale; the area as it is now.
struct WindowResized {
  ClientArea area;
};
struct ScaleChanged {
  ClientArea area;
};
struct CloseRequested {};
// Ctrl+Plus (`direction` 1), Ctrl+Minus (-1) or Ctrl+0 (0), pressed in the portal view.
struct ZoomKey {
  int direction = 0;
};

using LoopEvent = std::variant<LoopStarted, DeadlinePassed, WindowResized, ScaleChanged,
                               CloseRequested, ZoomKey, BarMessage, PortalMessage, PortalLoaded,
                               ViewCommitted, NavigationFailed, ViewCrashed, ViewUnresponsive,
                               ViewFocus, MediaRequested, CaptureChanged>;

// What a view says of its own document, web process and focus: the step takes it as soon as the
// view reports it, so that the decisions the view asks for next (a navigation, a page's dialog
// or focus call) see it.
inline bool is_view_fact(const LoopEvent& event) {
  return std::holds_alternative<ViewCommitted>(event) ||
         std::holds_alternative<NavigationFailed>(event) ||
         std::holds_alternative<ViewCrashed>(event) ||
         std::holds_alternative<ViewUnresponsive>(event) ||
         std::holds_alternative<ViewFocus>(event) ||
         std::holds_alternative<CaptureChanged>(event);
}

inline LoopEvent to_loop_event(AppEvent event) {
  return std::visit([](auto&& e) -> LoopEvent { return std::move(e); }, std::move(event));
}

}  // namespace qv
