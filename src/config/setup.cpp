#include "config/setup.h"

#include "base/os.h"
#include "config/files.h"
#include "config/pin.h"
#include "config/school.h"
#include "config/sign_in.h"

namespace qv {

Result<Config> new_config(std::string_view school, std::string_view pin, std::string_view confirm) {
  return new_config(school, pin, confirm, std::vector<std::string>{}, new_salt);
}

Result<Config> new_config(std::string_view school, std::string_view pin, std::string_view confirm,
                          const std::function<std::string()>& draw_salt) {
  return new_config(school, pin, confirm, std::vector<std::string>{}, draw_salt);
}

Result<Config> new_config(std::string_view school, std::string_view pin, std::string_view confirm,
                          const std::vector<std::string>& sign_in) {
  return new_config(school, pin, confirm, sign_in, new_salt);
}

Result<Config> new_config(std::string_view school, std::string_view pin, std::string_view confirm,
                          const std::vector<std::string>& sign_in,
                          const std::function<std::string()>& draw_salt) {
  auto portal = resolve_school(school);
  if (!portal) return fail(std::move(portal.error()));
  if (auto refused = check_pin_rule(pin, confirm)) return fail(std::move(*refused));
  auto hosts = resolve_sign_in_list(sign_in);
  if (!hosts) return fail(std::move(hosts.error()));
  std::string salt = draw_salt();
  std::string hash = pin_digest(salt, pin);
  return Config{os::to_lower(os::trim_white_space(school)), std::move(*portal), std::move(salt),
                std::move(hash), std::nullopt, std::move(*hosts)};
}

Result<void> store_config(const std::string& machine_dir, const std::string& user_dir,
                          const Config& config) {
  auto saved = save_machine_config(machine_dir, config);
  if (saved) return {};
  // A machine folder that others may still change would let them put a config.json of their
  // own there, which the next start reads before the user folder's: the setup fails with the
  // machine folder's message rather than report a success that would not hold.
  if (os::machine_folder_open(machine_dir)) return saved;
  return save_config(user_dir, config);
}

}  // namespace qv
