#pragma once
// The one start-up of a kiosk run, the same on every platform: the state, the window, the two
// views at their first places with their first pages, the loop, and the close. What differs
// between platforms is the Shell, a small record of the platform's own operations.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/app_event.h"
#include "app/app_state.h"
#include "app/host.h"
#include "app/layout.h"
#include "base/result.h"
#include "kiosk/loop_core.h"

namespace qv {

// Where a view starts: its place in the window (logical pixels) and its first page, if it
// opens one as soon as it is made.
struct ViewStart {
  Bounds bounds;
  std::optional<std::string> address;
};

struct ViewsStart {
  ViewStart bar;
  ViewStart portal;
};


// A platform's part of a run. run_kiosk calls the operations in the order they are listed;
// `close` undoes whatever was made, after the loop or as soon as a step fails.
struct Shell {
  // The local pages origin as this platform's views address it.
  std::string origin;
  // Opens the kiosk window, full screen and still empty.
  std::function<Result<void>()> open_window;
  // The window's client area now.
  std::function<ClientArea()> client_area;
  // Makes the bar view and then the portal view in the window, each at its place, and opens
  // the first pages they are given. The views' page handler and policy read `app` between steps.
  std::function<Result<void>(const std::shared_ptr<AppState>& app, const ViewsStart& start)>
      make_views;
  // The seam through which the loop carries out effects on the views once they exist.
  std::function<Host()> host;
  // Runs the loop until a step ends the run, stepping every event with `stepper`.
  std::function<void(const Stepper& stepper)> run_loop;
  // Closes the window and what belongs to it; the platform's own resources last.
  std::function<void()> close;
};

// Where each view starts in a window with this client area: the places come from layout_for,
// as they do at every later change of size or scale; the bar at the bar page, the portal at
// the connect page.
ViewsStart views_start(ClientArea area, std::string_view origin);

// Runs the kiosk from `start` until the invigilator ends it (success), or gives the start-up
// failure's message once what was made is closed again. The portal view opens its first page
// at once; the bar view's waits for the portal's first document, at most bar_start_wait after
// the views are made (events/page_load.h), so that the portal's web process starts alone.
Result<void> run_kiosk(Shell& shell, AppState start);

}  // namespace qv
