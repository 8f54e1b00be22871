/*
 * Compares what is wanted now with the flag holding what the host was last told, so calling again
 * with nothing changed queues no effect.
 */
#include "events/screen_reader.h"

#include "events/bar_use.h"

namespace qv {

bool screen_reader_wanted(const AppState& app) {
  return app.state.access.screen_reader && !bar_in_use(app);
}

void settle_screen_reader(StepContext& context) {
  AppState& app = context.app;
  const bool wanted = screen_reader_wanted(app);
  if (wanted == app.screen_reader_running) return;
  app.screen_reader_running = wanted;
  context.step.effects.emplace_back(SetScreenReader{wanted});
}

}  // namespace qv
