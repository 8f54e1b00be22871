/*
 * Builds the first state from disk, reading both folders before their paths are moved into the
 * record.
 */
#include "kiosk/start_state.h"

#include <utility>

#include "config/files.h"

namespace qv {

AppState start_state(std::string machine_dir, std::string user_dir) {
  AppState app;
  app.config = load_config(machine_dir);
  if (!app.config) app.config = load_config(user_dir);
  app.state = load_state(user_dir);
  app.machine_dir = std::move(machine_dir);
  app.user_dir = std::move(user_dir);
  return app;
}

}  // namespace qv
