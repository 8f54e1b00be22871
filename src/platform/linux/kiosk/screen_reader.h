#pragma once
#include <string>

// The computer's screen reader (Orca) for the kiosk, while the invigilator has granted it: a
// child of the kiosk, ended when the grant is taken back and when the kiosk ends. Its settings
// keep its own windows shut (orca_customizations.py).

namespace qv::gtk {

// Starts it with its settings in `settings_folder` (made as needed), or ends it.
void set_screen_reader(bool on, const std::string& settings_folder);

// Ends the screen reader the kiosk started, if it runs.
void end_screen_reader();

}  // namespace qv::gtk
