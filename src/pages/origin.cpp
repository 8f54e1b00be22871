/*
 * Tests addresses by prefix and boundary character; is_local_origin applies lies_within to each
 * local form.
 */
#include "pages/origin.h"

#include <array>

namespace qv {

bool lies_within(std::string_view address, std::string_view base) {
  if (!address.starts_with(base)) return false;
  if (address.size() == base.size()) return true;
  const char next = address[base.size()];
  return next == '/' || next == '?' || next == '#';
}

bool is_local_origin(std::string_view address) {
  constexpr std::array<std::string_view, 3> forms = {
      "qvexam://localhost", "http://qvexam.localhost", "https://qvexam.localhost"};
  for (std::string_view form : forms) {
    if (lies_within(address, form)) return true;
  }
  return false;
}

}  // namespace qv
