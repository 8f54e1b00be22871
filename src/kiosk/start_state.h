#pragma once
// What a kiosk starts with, read from the data folders.
#include <string>

#include "app/app_state.h"

namespace qv {

// The configuration from the machine folder, else from the user folder (it may be neither:
// the computer is not set up yet); the run state from the user folder; every other member
// at its initial value, so a start is always locked and free of lock-outs.
AppState start_state(std::string machine_dir, std::string user_dir);

}  // namespace qv
