#pragma once
// The entry point's decisions: version query, configuration run or ordinary run.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// The argument after the first argument equal to `flag`; nothing when the flag is absent or last.
std::optional<std::string> flag_value(const std::vector<std::string>& arguments,
                                      std::string_view flag);

// The argument after each argument equal to `flag` (a repeatable flag), in their order; nothing
// when an occurrence is last. An argument taken as a value is not looked at as a flag.
std::optional<std::vector<std::string>> flag_values(const std::vector<std::string>& arguments,
                                                    std::string_view flag);

// The text of the start-up failure message box for a message from run_kiosk.
std::string startup_failure_text(std::string_view error);

// What an ordinary run needs from the platform.
struct KioskLauncher {
  // Runs the kiosk; returns only when start-up failed, with the message.
  std::function<std::string()> run_kiosk;
  // Shows the start-up failure message box with the full text and waits for the user.
  std::function<void(std::string_view text)> show_startup_failure;
};

// Runs the program for the arguments (without the program name, UTF-8) and gives the exit code.
int run_main(const std::vector<std::string>& arguments, const KioskLauncher& launcher);

}  // namespace qv
