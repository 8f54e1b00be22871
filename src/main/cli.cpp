#include "main/cli.h"

#include <algorithm>

#include "main/version.h"
#include "platform/os.h"

namespace qv {

std::optional<std::string> flag_value(const std::vector<std::string>& arguments,
                                      std::string_view flag) {
  const auto found = std::find(arguments.begin(), arguments.end(), flag);
  if (found == arguments.end() || std::next(found) == arguments.end()) return std::nullopt;
  return *std::next(found);
}

std::string startup_failure_text(std::string_view error) {
  return "Quorvane Exam could not start.\n\n" + std::string(error) +
         "\n\nIf this says WebView2, install the Microsoft Edge WebView2 Runtime and try again.";
}

int run_main(const std::vector<std::string>& arguments, const KioskLauncher& launcher) {
  const auto has = [&](std::string_view a) {
    return std::find(arguments.begin(), arguments.end(), a) != arguments.end();
  };
  if (has("--version")) {
    os::write_stdout("Quorvane Exam " + std::string(program_version) + "\n");
    return 0;
  }
  if (has("--configure")) {
    // The configuration run comes with the setup procedure.
    os::write_stderr("usage: QuorvaneExam --configure --school <code or address> --pin <4-12 digits>\n");
    return 2;
  }
  const std::string error = launcher.run_kiosk();
  launcher.show_startup_failure(startup_failure_text(error));
  return 1;
}

}  // namespace qv
