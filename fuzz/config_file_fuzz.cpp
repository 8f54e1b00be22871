// The config.json reader for any file contents.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include <nlohmann/json.hpp>

#include "config/files.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qv;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::optional<Config> config = parse_config(text);
  if (!config) return 0;

  // What the reader accepts is JSON with the four texts it gave.
  const auto document = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  QV_FUZZ_CHECK(document.is_object());
  QV_FUZZ_CHECK(document.at("school") == config->school);
  QV_FUZZ_CHECK(document.at("portal") == config->portal);
  QV_FUZZ_CHECK(document.at("pin_salt") == config->pin_salt);
  QV_FUZZ_CHECK(document.at("pin_hash") == config->pin_hash);

  // Whatever was read is saved and read back unchanged.
  QV_FUZZ_CHECK(parse_config(config_json(*config)) == config);
  return 0;
}
