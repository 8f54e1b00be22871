#pragma once
// The setup procedure shared by the command line and the setup page.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "config/records.h"

namespace qv {

// A new Config, or the first message that applies (school first, then the PIN rule).
// The salt is drawn only when every check has passed.
Result<Config> new_config(std::string_view school, std::string_view pin, std::string_view confirm);

// The same, with the salt taken from `draw_salt` instead of new_salt (for tests).
Result<Config> new_config(std::string_view school, std::string_view pin, std::string_view confirm,
                          const std::function<std::string()>& draw_salt);

// The same with the school's sign-in hosts (config/sign_in.h: one text each), whose message
// comes after the school's and the PIN's.
Result<Config> new_config(std::string_view school, std::string_view pin, std::string_view confirm,
                          const std::vector<std::string>& sign_in);
Result<Config> new_config(std::string_view school, std::string_view pin, std::string_view confirm,
                          const std::vector<std::string>& sign_in,
                          const std::function<std::string()>& draw_salt);

// Saves for the setup page: machine folder first (save_machine_config), else the user folder;
// the message names the user folder's config.json when both fail. No fallback while the
// machine folder stays open to others (os::machine_folder_open): its message is given then.
Result<void> store_config(const std::string& machine_dir, const std::string& user_dir,
                          const Config& config);

}  // namespace qv
