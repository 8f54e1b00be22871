#include "platform/linux/kiosk/memory_limit.h"

#include <algorithm>
#include <charconv>

namespace qv::gtk {
namespace {

// The kB figure of a "Name:   1234 kB" line.
std::optional<std::uint64_t> kilobytes_of(std::string_view status_text, std::string_view name) {
  std::size_t at = 0;
  while (at < status_text.size()) {
    std::size_t end = status_text.find('\n', at);
    if (end == std::string_view::npos) end = status_text.size();
    std::string_view line = status_text.substr(at, end - at);
    at = end + 1;
    if (!line.starts_with(name) || line.size() <= name.size() || line[name.size()] != ':') {
      continue;
    }
    line.remove_prefix(name.size() + 1);
    line.remove_prefix(std::min(line.find_first_not_of(" \t"), line.size()));
    std::uint64_t value = 0;
    const auto [rest, error] = std::from_chars(line.data(), line.data() + line.size(), value);
    if (error != std::errc() || std::string_view(rest, line.data() + line.size()) != " kB") {
      return std::nullopt;
    }
    return value;
  }
  return std::nullopt;
}

}  // namespace

std::uint64_t web_process_memory_limit(std::uint64_t physical_bytes) {
  constexpr std::uint64_t most = 3ULL << 30;
  return std::min(physical_bytes, most);
}

std::optional<std::uint64_t> private_memory_bytes(std::string_view status_text) {
  const auto resident = kilobytes_of(status_text, "RssAnon");
  if (!resident) return std::nullopt;
  // A kernel without swap support has no VmSwap line.
  const std::uint64_t swapped = kilobytes_of(status_text, "VmSwap").value_or(0);
  return (*resident + swapped) * 1024;
}

}  // namespace qv::gtk
