#include "config/files.h"

#include <array>

#include "base/os.h"
#include "config/json_reader.h"
#include "config/json_text.h"
#include "config/portal_key.h"
#include "config/sign_in.h"

namespace qv {
namespace {

constexpr std::string_view config_file = "config.json";
constexpr std::string_view state_file = "state.json";

// "config.json" -> "config.tmp": the target's name with its extension replaced by tmp.
std::string temporary_path(const std::string& target) {
  const std::size_t slash = target.find_last_of("/\\");
  const std::size_t name_start = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t dot = target.rfind('.');
  if (dot == std::string::npos || dot <= name_start) return target + ".tmp";
  return target.substr(0, dot) + ".tmp";
}

std::string member_line(std::string_view key, const std::string& value) {
  return "  " + json_quoted(key) + ": " + value;
}

using MakeFolder = Result<void> (*)(const std::string& folder);

// write_json_file with the target's folder made by `make_folder`.
Result<void> write_in_folder(const std::string& target, std::string_view text,
                             MakeFolder make_folder) {
  const auto failed = [&](const std::string& error) {
    return fail("Could not save to " + target + ": " + error);
  };
  // A file the readers would refuse at the next start would lose everything in it: keep the
  // earlier file instead.
  if (text.size() > max_data_file_bytes) {
    return failed("the text is larger than the " + std::to_string(max_data_file_bytes >> 20) +
                  " MB a data file may hold");
  }
  if (auto made = make_folder(os::parent_path(target)); !made) return failed(made.error());
  const std::string temporary = temporary_path(target);
  // Flushed before the rename and the folder after it: a power cut leaves the old file or
  // the new one, never an empty one.
  if (auto written = os::write_file_flushed(temporary, text); !written) {
    return failed(written.error());
  }
  if (auto renamed = os::replace_file(temporary, target); !renamed) return failed(renamed.error());
  return {};
}

// The texts as a JSON array, one to a line below the member's key.
std::string text_list(const std::vector<std::string>& texts) {
  std::string list = "[";
  for (std::size_t i = 0; i < texts.size(); ++i) {
    list += i == 0 ? "\n    " : ",\n    ";
    list += json_quoted(texts[i]);
  }
  list += texts.empty() ? "]" : "\n  ]";
  return list;
}

// A device's answer in state.json: "allowed", "refused", or null while unasked.
std::string answer_text(std::optional<bool> answer) {
  if (!answer) return "null";
  return *answer ? "\"allowed\"" : "\"refused\"";
}

// Any other text counts as unasked: the prompt shows again rather than a guess.
std::optional<bool> answer_of(const std::optional<std::string>& text) {
  if (text == "allowed") return true;
  if (text == "refused") return false;
  return std::nullopt;
}

// The sign-in hosts' member, after the others, only when there are some: a computer without
// them keeps the file it had.
std::string sign_in_member(const Config& config) {
  if (config.sign_in.empty()) return "";
  return ",\n" + member_line("sign_in", text_list(config.sign_in));
}

}  // namespace

std::string config_json(const Config& config) {
  return "{\n" + member_line("school", json_quoted(config.school)) + ",\n" +
         member_line("portal", json_quoted(config.portal)) + ",\n" +
         member_line("pin_salt", json_quoted(config.pin_salt)) + ",\n" +
         member_line("pin_hash", json_quoted(config.pin_hash)) +
         (config.portal_key ? ",\n" + member_line("portal_key", json_quoted(*config.portal_key))
                            : "") +
         sign_in_member(config) +
         // Only when set: a file without it reads as the default language.
         (config.language.empty() ? "" : ",\n" + member_line("language", json_quoted(config.language))) +
         "\n}";
}

std::string state_json(const State& state) {
  // The arrangements and the devices' answers only once granted or given: a sitting without
  // them keeps the short file.
  std::string extra;
  if (const auto words = access_words(state.access); !words.empty()) {
    extra += ",\n" + member_line("access", text_list(words));
  }
  if (state.microphone) extra += ",\n" + member_line("microphone", answer_text(state.microphone));
  if (state.camera) extra += ",\n" + member_line("camera", answer_text(state.camera));
  return "{\n" +
         member_line("last_url", state.last_url ? json_quoted(*state.last_url) : "null") +
         ",\n" + member_line("held", text_list(state.held)) + extra + "\n}";
}


std::optional<Config> parse_config(std::string_view text) {
  static constexpr std::array<MemberRule, 7> rules{{
      {"school", MemberKind::text},
      {"portal", MemberKind::text},
      {"pin_salt", MemberKind::text},
      {"pin_hash", MemberKind::text},
      {"portal_key", MemberKind::text},  // optional: files from before the key read as before
      {"sign_in", MemberKind::text_list},
      {"language", MemberKind::text},
  }};
  auto values = read_members(text, rules);
  if (!values) return std::nullopt;
  auto& v = *values;
  for (std::size_t i = 0; i < 4; ++i) {
    if (!v[i].present) return std::nullopt;
  }
  // A key that breaks the rule was not stored by a setup: the file counts as damaged.
  if (v[4].present && check_portal_key(*v[4].text)) return std::nullopt;
  // The sign-in hosts are optional; a list the setup would not have written (an address not
  // kept as it resolves, not https, a host twice) makes the file damaged.
  if (!is_sign_in_list(v[5].list)) return std::nullopt;
  Config config{std::move(*v[0].text), std::move(*v[1].text), std::move(*v[2].text),
                std::move(*v[3].text), std::move(v[4].text), std::move(v[5].list)};
  // The spelling language is optional; one that is not a language tag counts as the default,
  // so the computer stays set up.
  if (v[6].present && is_spelling_language(*v[6].text)) config.language = std::move(*v[6].text);
  return config;
}

std::optional<Config> load_config(const std::string& folder) {
  const auto text = os::read_file(os::join_path(folder, config_file), max_data_file_bytes);
  if (!text) return std::nullopt;
  return parse_config(*text);
}

State parse_state(std::string_view text) {
  static constexpr std::array<MemberRule, 5> rules{{
      {"last_url", MemberKind::text_or_null},
      {"held", MemberKind::text_list},
      {"access", MemberKind::text_list},
      {"microphone", MemberKind::text_or_null},
      {"camera", MemberKind::text_or_null},
  }};
  auto values = read_members(text, rules);
  if (!values) return State{};
  auto& v = *values;
  return State{std::move(v[0].text), std::move(v[1].list), access_from_words(v[2].list),
               answer_of(v[3].text), answer_of(v[4].text)};
}

State load_state(const std::string& user_dir) {
  const auto text = os::read_file(os::join_path(user_dir, state_file), max_data_file_bytes);
  if (!text) return State{};
  return parse_state(*text);
}

Result<void> save_config(const std::string& folder, const Config& config) {
  return write_json_file(os::join_path(folder, config_file), config_json(config));
}

Result<void> save_machine_config(const std::string& machine_dir, const Config& config) {
  return write_in_folder(os::join_path(machine_dir, config_file), config_json(config),
                         os::create_machine_folder);
}

void save_state(const std::string& user_dir, const State& state) {
  // A failed save leaves the earlier file; the run goes on with the state in memory.
  (void)write_json_file(os::join_path(user_dir, state_file), state_json(state));
}

Result<void> write_json_file(const std::string& target, std::string_view text) {
  return write_in_folder(target, text, os::create_folders);
}

}  // namespace qv
