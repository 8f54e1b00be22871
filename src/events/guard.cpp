/*
 * Filters the ids a page reports down to short digit strings and words the warning for their
 * number.
 */
#include "events/guard.h"

namespace qv {

namespace {
constexpr std::size_t longest_paper_id = 20;
}

bool is_paper_id(std::string_view id) {
  if (id.size() > longest_paper_id) return false;
  for (char c : id) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

std::vector<std::string> held_ids(const nlohmann::json& ids) {
  std::vector<std::string> kept;
  if (!ids.is_array()) return kept;
  for (const nlohmann::json& id : ids) {
    // The type is tested first because get_ref throws on a non-string. A bad entry is dropped
    // alone, and duplicates stay.
    if (id.is_string() && is_paper_id(id.get_ref<const std::string&>())) {
      kept.push_back(id.get<std::string>());
    }
  }
  return kept;
}

std::string unsent_text(std::size_t count) {
  // Only 1 is singular: 0 and 2 both take "papers ... have".
  const std::string phrase = count == 1
                                 ? std::string("1 paper on this computer has")
                                 : std::to_string(count) + " papers on this computer have";
  return phrase + " answers not yet sent. Keep the app open until the internet is back.";
}

}  // namespace qv
