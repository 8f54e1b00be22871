#include "events/home.h"

#include "app/local_pages.h"
#include "events/addresses.h"
#include "events/setup.h"

namespace qv {

void on_home(StepContext& context) {
  if (!context.app.config) return;
  go_home(context);
  // The candidate goes on in the portal without a click first.
  context.focus(View::Portal);
}

void go_home(StepContext& context) {
  AppState& app = context.app;
  end_setup(app);
  // The invigilator's own trip: a trip sent elsewhere starts its tries anew.
  app.elsewhere.reset();
  app.pending_target = app.config->portal + "/";
  context.open_address(View::Portal, local_page(context.env.origin, connect_path));
}

}  // namespace qv
