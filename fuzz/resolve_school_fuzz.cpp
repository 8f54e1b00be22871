// School address resolution for any typed text, valid UTF-8 or not.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "config/school.h"
#include "fuzz_input.h"

namespace {

bool is_portal_character(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == ':' ||
         c == '[' || c == ']';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qv;
  const std::string text(reinterpret_cast<const char*>(data), size);
  const Result<std::string> portal = resolve_school(text);

  // Spaces and tabs around the text change nothing.
  QV_FUZZ_CHECK(resolve_school(" \t" + text + "\t ") == portal);

  if (!portal) {
    const std::string& e = portal.error();
    QV_FUZZ_CHECK(e == "Enter your school's code or web address." ||
                  e == "That doesn't look like a school code or web address." ||
                  e == "Use the school's https:// address.");
    return 0;
  }
  // A portal address is a scheme and a lower-case authority: no user part, path, query,
  // fragment or trailing "/", and plain http only for the local computer.
  std::string_view rest = *portal;
  const bool http = rest.starts_with("http://");
  QV_FUZZ_CHECK(http || rest.starts_with("https://"));
  rest.remove_prefix(http ? 7 : 8);
  QV_FUZZ_CHECK(!rest.empty());
  QV_FUZZ_CHECK(std::ranges::all_of(rest, is_portal_character));
  if (http) {
    QV_FUZZ_CHECK(rest.starts_with("localhost") || rest.starts_with("127.0.0.1") ||
                  rest.starts_with("[::1]"));
  }
  return 0;
}
