#include "main/cli.h"

#include <algorithm>

#include "app/version.h"
#include "base/os.h"
#include "config/files.h"
#include "config/folders.h"
#include "config/setup.h"

namespace qv {
namespace {

constexpr std::string_view usage_text =
    "usage: QuorvaneExam --configure --school <code or address> --pin <4-12 digits>"
    " [--language <spelling language, such as en-GB>]\n";

// Sets the computer up from the command line. Stores in the machine folder only: the
// fallback to the user folder belongs to the setup page.
int configure(const std::vector<std::string>& arguments) {
  const auto school = flag_value(arguments, "--school");
  const auto pin = flag_value(arguments, "--pin");
  if (!school || !pin) {
    os::write_stderr(usage_text);
    return 2;
  }
  // The spelling checker's language, for a candidate granted it; the default when not given.
  const auto language = flag_value(arguments, "--language");
  if (language && !is_spelling_language(*language)) {
    os::write_stderr("The language must be a language tag such as en-GB, cy-GB or fr.\n");
    return 2;
  }
  // The PIN serves as its own confirmation.
  auto config = new_config(*school, *pin, *pin);
  if (!config) {
    os::write_stderr(config.error() + "\n");
    return 1;
  }
  if (language) config->language = *language;
  if (auto saved = save_machine_config(machine_dir(), *config); !saved) {
    os::write_stderr(saved.error() + "\n");
    return 1;
  }
  os::write_stdout("This computer now opens " + config->portal + "\n");
  return 0;
}

}  // namespace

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
  if (has("--configure")) return configure(arguments);
  const std::string error = launcher.run_kiosk();
  launcher.show_startup_failure(startup_failure_text(error));
  return 1;
}

}  // namespace qv
