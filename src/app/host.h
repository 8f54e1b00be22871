#pragma once
// The seam through which the loop carries out a step's effects on the world: the two views,
// the window and the clock. Each platform fills it with its own operations.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/app_event.h"
#include "app/app_state.h"
#include "app/layout.h"

namespace qv {

struct Host {
  // Starts a script in the view; the result is never awaited, a failure is ignored.
  std::function<void(View, std::string_view script)> run_script;
  // The same in the kiosk's own script world of the view's top document.
  std::function<void(View, std::string_view script)> run_own_script;
  // Sets the portal view's zoom in percent; a failure is ignored.
  std::function<void(int percent)> set_zoom;
  // Starts or ends the screen reader; a shell without one of its own leaves it unset.
  std::function<void(bool on)> set_screen_reader;
  // Turns the spelling checker on with the language ("en-GB") or off; a shell without one
  // leaves it unset.
  std::function<void(bool on, std::string_view language)> set_spell_check;
  // Puts the style sheets over the portal view's documents at the user's level, in place of the
  // ones before: `css` over every document and frame, `top_css` over the top document only; an
  // empty text puts none.
  std::function<void(std::string_view css, std::string_view top_css)> set_portal_style;
  // Starts a navigation of the view; a failure is ignored.
  std::function<void(View, std::string_view address)> open_address;
  // Ends the view's web process and opens the address in a new one; a failure is ignored.
  std::function<void(View, std::string_view address)> restart_view;
  // Places the view; the platform converts logical to physical pixels. A failure is ignored.
  std::function<void(View, Bounds)> set_bounds;
  // Gives the view the keyboard focus; a failure is ignored.
  std::function<void(View)> focus;
  // Closes the dialog and popup list the view's page shows, if any; a failure is ignored.
  std::function<void(View)> dismiss;
  // Answers the portal view's request for capture devices by its id; one no longer held is
  // ignored.
  std::function<void(std::uint64_t id, bool allow)> answer_media;
  // Stops the portal view's capture from the device.
  std::function<void(Device)> stop_capture;
  // Sets the kiosk's own output volume and mute (its views only).
  std::function<void(Sound)> set_sound;
  // Writes a line to the error output.
  std::function<void(std::string_view line)> report;
  // The window's client area now.
  std::function<ClientArea()> client_area;
  // The monotonic clock.
  std::function<Instant()> now;
  // The local pages origin as this platform's views address it:
  // "qvexam://localhost" on Linux, "http://qvexam.localhost" on Windows.
  std::string origin;
};

// The loop's control setting, which the handler sets for every event.
class LoopControl {
 public:
  // The next wake-up: the state's earliest deadline, or none.
  void wait_until(std::optional<Instant> deadline) {
    if (!exit_) deadline_ = deadline;
  }
  // Final: later settings do not undo it.
  void exit() { exit_ = true; }
  bool exiting() const { return exit_; }
  std::optional<Instant> deadline() const { return deadline_; }

 private:
  bool exit_ = false;
  std::optional<Instant> deadline_;
};

}  // namespace qv
