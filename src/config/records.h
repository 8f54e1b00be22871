#pragma once
// The two stored records: the machine's setup and the run state.
#include <optional>
#include <string>
#include <vector>

#include "config/access.h"

namespace qv {

// The computer's setup record, kept in config.json. Field order is the file's key order.
struct Config {
  std::string school;    // school text as entered, trimmed and lower-cased
  std::string portal;    // scheme "://" authority, no trailing "/"
  std::string pin_salt;  // 32 lower-case hex characters
  std::string pin_hash;  // 64 lower-case hex characters
  // The school's portal key (check_portal_key), for the hash the portal view adds to each
  // request to the portal; nothing when the school set none. A secret: never shown or logged.
  std::optional<std::string> portal_key{};
  // The school's sign-in hosts (config/sign_in.h), each scheme "://" authority; none by
  // default, and the file has the member only when there are some.
  std::vector<std::string> sign_in{};
  // The spelling checker's language when the invigilator grants it ("en-GB"); empty: the
  // default. An optional member of config.json.
  std::string language{};
  bool operator==(const Config&) const = default;
};

// What is kept across runs about the portal, in state.json.
struct State {
  std::optional<std::string> last_url;  // last portal page recorded
  std::vector<std::string> held;        // ids of papers whose answers are held here
  Access access{};                      // the arrangements granted for the sitting
  // The answers of this sitting to the portal's requests for the microphone and the camera
  // (true: allowed); nothing while unasked. Kept until Exit app or Change school.
  std::optional<bool> microphone{};
  std::optional<bool> camera{};
  bool operator==(const State&) const = default;
};

}  // namespace qv
