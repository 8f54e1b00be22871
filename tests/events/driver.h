#pragma once
// A kiosk without a browser, for the unit tests and the page-messages fuzzer alike: the state,
// a clock moved by hand, and the loop's side of a step carried out on a host that records what
// the step asked of the views. Saves go to the state's data folders.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "app/app_event.h"
#include "app/app_state.h"
#include "app/effects.h"
#include "app/host.h"

namespace qv::testing {

inline constexpr const char* origin = "qvexam://localhost";

// What the host was asked to do, in order.
struct Recorded {
  std::vector<std::pair<View, std::string>> scripts;
  std::vector<std::pair<View, std::string>> opened;
  std::vector<std::pair<View, std::string>> restarted;
  std::vector<std::pair<View, Bounds>> bounds;
  std::vector<View> focused;
  std::vector<View> dismissed;
  std::vector<std::string> reports;
  // Scripts run in the kiosk's own world of a view; the portal view's zooms and style sheets.
  std::vector<std::pair<View, std::string>> own_scripts;
  std::vector<int> zooms;
  std::vector<bool> screen_readers;  // the screen reader started (true) and ended
  std::vector<std::string> spell_checks;  // "on en-GB" and "off"
  std::vector<std::string> styles;  // the sheet for every frame, then the top document's
  std::vector<std::pair<std::uint64_t, bool>> media_answers;  // id, allowed
  std::vector<Device> stopped;
  std::vector<Sound> sounds;
};

class Driver {
 public:
  // Starts at `now` with the data folders, as the last held scan was.
  Driver(std::string machine_dir, std::string user_dir, Instant now);
  Driver(const Driver&) = delete;
  Driver& operator=(const Driver&) = delete;

  // Takes one step at now() and carries out its effects as the loop does; gives the step.
  // A step must never ask to be woken for something already due.
  Step send(const LoopEvent& event);

  Instant now() const { return now_; }
  void advance(Clock::duration by) { now_ += by; }

  AppState app;
  Recorded recorded;
  LoopControl control;

 private:
  Instant now_;
  Host host_;
};

}  // namespace qv::testing
