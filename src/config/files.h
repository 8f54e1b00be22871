#pragma once
// Reading and writing config.json and state.json.
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "config/records.h"

namespace qv {

// The Config in the text of a config.json, or nothing when it is invalid in any way.
std::optional<Config> parse_config(std::string_view text);

// The State in the text of a state.json; the default State when it is invalid in any way.
State parse_state(std::string_view text);

// config.json in the folder, or nothing when it is missing, unreadable or invalid in any way.
std::optional<Config> load_config(const std::string& folder);

// state.json in the user folder; the default State on any failure.
State load_state(const std::string& user_dir);

// Writes config.json in the folder. Failure: "Could not save to {path}: {error}".
Result<void> save_config(const std::string& folder, const Config& config);

// Writes config.json in the machine-wide folder, which is first made, or taken over, with its
// own access list (os::create_machine_folder). Failure: "Could not save to {path}: {error}".
Result<void> save_machine_config(const std::string& machine_dir, const Config& config);

// Writes state.json in the user folder. A failure is dropped.
void save_state(const std::string& user_dir, const State& state);

// The exact file texts (two-space layout, LF, no final line break).
std::string config_json(const Config& config);
std::string state_json(const State& state);

// Saves text to target through a temporary file in the same folder (the target's name with
// its extension replaced by tmp: config.tmp), flushed, and a replacing rename. Creates the
// folder and its parents. A text larger than the readers take in is not written.
// Failure: "Could not save to {target}: {error}".
Result<void> write_json_file(const std::string& target, std::string_view text);

}  // namespace qv
