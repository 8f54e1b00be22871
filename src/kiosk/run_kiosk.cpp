/*
 * Brings a run up in a fixed order, runs the loop and closes the shell on each way out. The state
 * is shared with the views, which are made before the host is asked for; the loop then reaches
 * both through the two stepper functions.
 */
#include "kiosk/run_kiosk.h"

#include <utility>

#include "app/local_pages.h"
#include "events/addresses.h"
#include "events/page_load.h"
#include "kiosk/run_step.h"

namespace qv {

ViewsStart views_start(ClientArea area, std::string_view origin) {
  const Layout layout = layout_for(area);
  return {.bar = {layout.bar, local_page(origin, bar_path)},
          .portal = {layout.portal, local_page(origin, connect_path)}};
}

Result<void> run_kiosk(Shell& shell, AppState start) {
  auto app = std::make_shared<AppState>(std::move(start));
  const auto failed = [&shell](std::string message) -> Result<void> {
    shell.close();
    return fail(std::move(message));
  };

  if (auto opened = shell.open_window(); !opened) return failed(opened.error());
  ViewsStart start_views = views_start(shell.client_area(), shell.origin);
  // With no address the bar view is made without opening a page; bar_start_at below sets the
  // latest time for that.
  start_views.bar.address.reset();
  if (auto made = shell.make_views(app, start_views); !made) return failed(made.error());

  Host host = shell.host();
  app->last_held_scan = host.now();
  app->bar_start_at = host.now() + bar_start_wait;
  // Both functions hold references to locals of this call, so the shell must not use them after
  // run_loop returns.
  shell.run_loop(Stepper{
      .take = [&host, &app](const LoopEvent& event) { return take_step(host, *app, event); },
      .apply = [&host, &app](const Step& step,
                             LoopControl& control) { apply_step(host, *app, step, control); },
  });
  // A step ended the run. Nothing is saved here: every change was saved when made.
  shell.close();
  return {};
}

}  // namespace qv
