#pragma once
#include <string>

// The computer's screen reader (Orca) for the kiosk, while the invigilator has granted it and
// the bar is not in use, and the speech service it speaks through (speech-dispatcher at a
// socket of the kiosk's own). Both are children of the kiosk that die with it however it ends
// (PR_SET_PDEATHSIG); one left from before is ended as they start (Orca's --replace, and the
// speech service's pid file), never doubled. Orca's settings keep its own windows shut
// (orca_customizations.py).

namespace qv::gtk {

// Starts it with its settings in `settings_folder` (made as needed), or ends it.
void set_screen_reader(bool on, const std::string& settings_folder);

// Ends the screen reader the kiosk started and its speech service, if they run: Orca at once
// (SIGKILL), whatever mode it is in.
void end_screen_reader();

}  // namespace qv::gtk
