#include "events/update.h"

#include <charconv>

#include "app/version.h"
#include "base/os.h"
#include "events/scripts.h"

namespace qv {

namespace {

std::uint64_t version_part(std::string_view part) {
  if (part.starts_with('+')) part.remove_prefix(1);
  if (part.empty()) return 0;
  std::uint64_t value = 0;
  // Digits only: from_chars on an unsigned type takes no sign, and the whole part must be
  // read. Too big a number gives 0 like any other part that does not parse.
  const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
  if (error != std::errc() || end != part.data() + part.size()) return 0;
  return value;
}

// A version member counts when it is a string and not empty.
std::optional<std::string> version_member(const nlohmann::json& data, const char* key) {
  if (!data.is_object()) return std::nullopt;
  const auto member = data.find(key);
  if (member == data.end() || !member->is_string()) return std::nullopt;
  std::string text = member->get<std::string>();
  if (text.empty()) return std::nullopt;
  return text;
}

}  // namespace

VersionTriple version_triple(std::string_view text) {
  const std::string trimmed = os::trim_white_space(text);
  std::string_view rest = trimmed;
  rest.remove_prefix(std::min(rest.find_first_not_of('v'), rest.size()));

  std::uint64_t parts[3] = {0, 0, 0};
  for (std::uint64_t& part : parts) {
    const auto dot = rest.find('.');
    part = version_part(rest.substr(0, dot));
    if (dot == std::string_view::npos) break;
    rest.remove_prefix(dot + 1);
  }
  return {parts[0], parts[1], parts[2]};
}

bool is_newer(std::string_view text) {
  return version_triple(text) > version_triple(program_version);
}

std::string version_text(const VersionTriple& version) {
  return std::to_string(version.major) + "." + std::to_string(version.minor) + "." +
         std::to_string(version.patch);
}

std::optional<std::string> update_notice(const nlohmann::json& data) {
  // A required version wins over an available one.
  if (const auto required = version_member(data, "min_supported_version");
      required && is_newer(*required)) {
    return "This app (" + std::string(program_version) + ") is out of date \u2014 install version " +
           version_text(version_triple(*required)) + " before the next exam";
  }
  if (const auto latest = version_member(data, "version"); latest && is_newer(*latest)) {
    return "Update available: version " + version_text(version_triple(*latest));
  }
  return std::nullopt;
}

void on_latest(StepContext& context, const nlohmann::json& message) {
  static const nlohmann::json none;
  const auto data = message.is_object() ? message.find("data") : message.end();
  auto notice = update_notice(data != message.end() ? *data : none);
  if (!notice) return;
  context.app.update_notice = *notice;
  context.run_script(View::Bar, bar_notice_script(*notice));
}

}  // namespace qv
