// Reading a version text from the portal's version record, for any text.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "events/update.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qv;
  const std::string text(reinterpret_cast<const char*>(data), size);
  const VersionTriple triple = version_triple(text);

  // White space around the text changes nothing; the comparison with 1.0.0 is by triple.
  QV_FUZZ_CHECK(version_triple(" \t\n" + text + "\r\n ") == triple);
  QV_FUZZ_CHECK(is_newer(text) == (triple > VersionTriple{1, 0, 0}));

  // Three numbers written out read back as themselves, with any leading "v"s and whatever
  // follows a fourth ".".
  if (size >= 3 * sizeof(std::uint64_t)) {
    VersionTriple written;
    std::memcpy(&written.major, data, sizeof written.major);
    std::memcpy(&written.minor, data + 8, sizeof written.minor);
    std::memcpy(&written.patch, data + 16, sizeof written.patch);
    const std::string rest = text.substr(24);
    const std::string prefix(data[0] % 4, 'v');
    const std::string plus = data[1] % 2 ? "+" : "";
    const std::string version = prefix + std::to_string(written.major) + "." + plus +
                                std::to_string(written.minor) + "." + std::to_string(written.patch);
    QV_FUZZ_CHECK(version_triple(version) == written);
    QV_FUZZ_CHECK(version_triple(version + "." + rest).major == written.major);
  }
  return 0;
}
