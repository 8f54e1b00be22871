#pragma once
// What one step of the kiosk asks of the world: the loop carries the effects out after the
// step, in order.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/app_event.h"
#include "app/layout.h"
#include "app/app_state.h"

namespace qv {

// Starts a script in the view; the result is never awaited, a failure is ignored.
// `own_world`: in the kiosk's own script world of the view's top document, where no page
// script reaches (it shares the document, not the page's globals).
struct RunScript {
  View view = View::Bar;
  std::string script;
  bool own_world = false;
  bool operator==(const RunScript&) const = default;
};

// Starts the computer's screen reader for the kiosk, or ends the one it started.
struct SetScreenReader {
  bool on = false;
  bool operator==(const SetScreenReader&) const = default;
};

// Turns the engine's spelling checker of the portal view on, with the language ("en-GB"), or
// off; off also overrides what a page sets. Each shell applies it to the documents the engine
// checks from now on.
struct SetSpellCheck {
  bool on = false;
  std::string language;
  bool operator==(const SetSpellCheck&) const = default;
};

// Sets the portal view's zoom, in percent, for every page it shows from now on; the bar view
// never zooms.
struct SetZoom {
  int percent = 100;
  bool operator==(const SetZoom&) const = default;
};

// Puts the style sheets over the portal view's documents from now on, at the user's level (above
// every style of the page, which cannot remove them), in place of the ones before: `css` over
// every document and frame, `top_css` over the top document only; an empty text puts none.
struct SetPortalStyle {
  std::string css;
  std::string top_css;
  bool operator==(const SetPortalStyle&) const = default;
};

// Starts a navigation of the view; a failure is ignored.
struct OpenAddress {
  View view = View::Portal;
  std::string address;
  bool operator==(const OpenAddress&) const = default;
};

// Ends the view's web process (a page that hangs or stops the host's navigation) and opens the
// address in a new one.
struct RestartView {
  View view = View::Portal;
  std::string address;
  bool operator==(const RestartView&) const = default;
};

// Places the view, in logical pixels; a failure is ignored.
struct PlaceView {
  View view = View::Bar;
  Bounds bounds;
  bool operator==(const PlaceView&) const = default;
};

// Gives the view the keyboard focus; a failure is ignored.
struct Focus {
  View view = View::Portal;
  bool operator==(const Focus&) const = default;
};

// Closes what the page in the view shows over itself: a script dialog (answered as dismissed:
// an alert closed, a confirmation or a leave confirmation declined, a prompt cancelled) and a
// popup list; a failure is ignored.
struct Dismiss {
  View view = View::Portal;
  bool operator==(const Dismiss&) const = default;
};

// Writes a line to the kiosk's error output, for the school's IT.
struct Report {
  std::string line;
  bool operator==(const Report&) const = default;
};

// Writes the run state to state.json in the user folder.
struct SaveState {
  State state;
  bool operator==(const SaveState&) const = default;
};

// Answers the portal view's request for capture devices; a request no longer held is ignored.
struct AnswerMedia {
  std::uint64_t id = 0;
  bool allow = false;
  bool operator==(const AnswerMedia&) const = default;
};

// Stops the portal view's capture from the device (its tracks end).
struct StopCapture {
  Device device = Device::Microphone;
  bool operator==(const StopCapture&) const = default;
};

// Sets the volume of the kiosk's own output; a failure is ignored.
struct SetSound {
  Sound sound;
  bool operator==(const SetSound&) const = default;
};

using Effect = std::variant<RunScript, OpenAddress, RestartView, PlaceView, Focus, Dismiss, Report,
                            SaveState, SetZoom, SetPortalStyle, AnswerMedia, StopCapture,
                            SetSound, SetScreenReader, SetSpellCheck>;

// What a step returns: the effects in order, the state's earliest deadline (when the loop must
// wake the step next; nothing when no deadline is set), and whether the run ends (after the
// effects).
struct Step {
  std::vector<Effect> effects;
  std::optional<Instant> wake_at;
  bool exit = false;
};

}  // namespace qv
