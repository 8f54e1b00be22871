#include "main/cli.h"

#include <algorithm>

#include "app/version.h"
#include "base/os.h"
#include "config/files.h"
#include "config/folders.h"
#include "config/portal_key.h"
#include "config/setup.h"

namespace qv {
namespace {

constexpr std::string_view usage_text =
    "usage: QuorvaneExam --configure --school <code or address> --pin <4-12 digits>\n"
    "                    [--portal-key <key> | --portal-key-file <path>]\n"
    "                    [--sign-in <host>]... [--language <spelling language, such as en-GB>]\n";

// The school's portal key from --portal-key or --portal-key-file (its text trimmed of white
// space); nothing when neither is given. The messages never hold the key.
Result<std::optional<std::string>> portal_key_option(const std::vector<std::string>& arguments) {
  const auto given = flag_value(arguments, "--portal-key");
  const auto file = flag_value(arguments, "--portal-key-file");
  if (given && file) return fail("Give --portal-key or --portal-key-file, not both.");
  if (!given && !file) return std::optional<std::string>{};
  std::string key;
  if (given) {
    key = *given;
  } else {
    const auto text = os::read_file(*file, 4096);
    if (!text) return fail("Could not read the portal key file " + *file + ".");
    key = os::trim_white_space(*text);
  }
  if (auto refused = check_portal_key(key)) return fail(std::move(*refused));
  return std::optional<std::string>(std::move(key));
}

// "It signs in through https://a, https://b\n" for the sign-in hosts set; nothing without any.
std::string sign_in_line(const std::vector<std::string>& hosts) {
  if (hosts.empty()) return "";
  std::string line = "It signs in through ";
  for (std::size_t i = 0; i < hosts.size(); ++i) line += (i == 0 ? "" : ", ") + hosts[i];
  return line + "\n";
}

// Sets the computer up from the command line. Stores in the machine folder only: the
// fallback to the user folder belongs to the setup page.
int configure(const std::vector<std::string>& arguments) {
  const auto school = flag_value(arguments, "--school");
  const auto pin = flag_value(arguments, "--pin");
  const auto sign_in = flag_values(arguments, "--sign-in");
  // A key flag with nothing after it is a mistake, not a setup without a key.
  const auto lacks_value = [&](std::string_view flag) {
    return std::ranges::find(arguments, flag) != arguments.end() && !flag_value(arguments, flag);
  };
  if (!school || !pin || !sign_in || lacks_value("--portal-key") ||
      lacks_value("--portal-key-file") || lacks_value("--language")) {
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
  // The whole configuration is written: a run without --sign-in sets none.
  auto config = new_config(*school, *pin, *pin, *sign_in);
  if (!config) {
    os::write_stderr(config.error() + "\n");
    return 1;
  }
  auto key = portal_key_option(arguments);
  if (!key) {
    os::write_stderr(key.error() + "\n");
    return 1;
  }
  config->portal_key = std::move(*key);
  if (language) config->language = *language;
  if (auto saved = save_machine_config(machine_dir(), *config); !saved) {
    os::write_stderr(saved.error() + "\n");
    return 1;
  }
  os::write_stdout("This computer now opens " + config->portal + "\n" +
                   sign_in_line(config->sign_in));
  return 0;
}

}  // namespace

std::optional<std::string> flag_value(const std::vector<std::string>& arguments,
                                      std::string_view flag) {
  const auto found = std::find(arguments.begin(), arguments.end(), flag);
  if (found == arguments.end() || std::next(found) == arguments.end()) return std::nullopt;
  return *std::next(found);
}

std::optional<std::vector<std::string>> flag_values(const std::vector<std::string>& arguments,
                                                    std::string_view flag) {
  std::vector<std::string> values;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (arguments[i] != flag) continue;
    if (i + 1 == arguments.size()) return std::nullopt;
    values.push_back(arguments[++i]);
  }
  return values;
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
