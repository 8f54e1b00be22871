#pragma once
// The ordinary run, provided by the platform layer (src/platform/<platform>/).
#include <string>
#include <string_view>

namespace qv {

// Starts the kiosk through the platform's Shell. While it runs it does not return; the process
// ends with code 0 when the loop ends. Returns only when start-up failed, with the message.
std::string run_kiosk();

// Shows the start-up failure message box (caption "Quorvane Exam", error icon, one OK button)
// and waits until it is closed.
void show_startup_failure(std::string_view text);

}  // namespace qv
