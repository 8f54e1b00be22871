#include "config/json_text.h"

#include <nlohmann/json.hpp>

namespace qv {

std::string json_quoted(std::string_view text) {
  // Texts from stored files or the system may hold bytes that are not UTF-8; those become
  // U+FFFD rather than stopping the program.
  return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace qv
