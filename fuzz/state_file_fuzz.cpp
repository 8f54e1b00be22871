// The state.json reader for any file contents.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include <nlohmann/json.hpp>

#include "config/files.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qv;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const State state = parse_state(text);

  // Whatever was read is saved and read back unchanged.
  QV_FUZZ_CHECK(parse_state(state_json(state)) == state);
  if (state == State{}) return 0;

  // A state other than the default comes from JSON holding what the reader gave.
  const auto document = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  QV_FUZZ_CHECK(document.is_object());
  if (state.last_url) QV_FUZZ_CHECK(document.at("last_url") == *state.last_url);
  if (!state.held.empty()) QV_FUZZ_CHECK(document.at("held") == state.held);
  return 0;
}
