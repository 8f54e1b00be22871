/*
 * Builds the message for a display that could not be opened. Each kind that the backend list
 * allows goes either to the named displays or to the unset variables; the unset ones are mentioned
 * only when no display is named.
 */
#include "platform/linux/kiosk/display_text.h"

#include <vector>

namespace qv::gtk {
namespace {

std::optional<std::string_view> non_empty(std::optional<std::string_view> value) {
  return value && !value->empty() ? value : std::nullopt;
}

// Whether GDK_BACKEND (a comma-separated list; "*" stands for every kind) lets the toolkit
// try the backend `name`. Unset or empty means every kind.
bool allows(std::optional<std::string_view> backends, std::string_view name) {
  if (!backends) return true;
  std::string_view rest = *backends;
  while (true) {
    const auto comma = rest.find(',');
    const std::string_view item = rest.substr(0, comma);
    if (item == "*" || item == name) return true;
    // For "x11,wayland" and the name "wayland", the first pass drops "x11,"; the second finds no
    // comma, takes the rest and matches.
    if (comma == std::string_view::npos) return false;
    rest.remove_prefix(comma + 1);
  }
}

}  // namespace

std::string display_failure_text(std::optional<std::string_view> wayland_display,
                                 std::optional<std::string_view> x11_display,
                                 std::optional<std::string_view> backends) {
  // Must precede the table: allows() would read an empty string as a list permitting nothing.
  backends = non_empty(backends);
  struct Kind {
    bool allowed;
    std::optional<std::string_view> name;
    const char* label;
    const char* variable;
  };
  const Kind kinds[] = {
      {allows(backends, "wayland"), non_empty(wayland_display), "the Wayland display ",
       "WAYLAND_DISPLAY"},
      {allows(backends, "x11"), non_empty(x11_display), "the X display ", "DISPLAY"},
  };

  std::vector<std::string> named, unset;
  for (const Kind& kind : kinds) {
    if (!kind.allowed) continue;
    if (kind.name) {
      named.push_back(kind.label + std::string(*kind.name));
    } else {
      unset.emplace_back(kind.variable);
    }
  }
  if (named.empty() && unset.empty()) {
    // Both lists are empty only when both kinds were refused, which takes a backend list, so the
    // dereference has a value.
    return "No display is available (GDK_BACKEND=" + std::string(*backends) +
           " allows neither Wayland nor X11).";
  }
  if (named.empty()) {
    return unset.size() == 1 ? "No display is available (" + unset[0] + " is not set)."
                             : "No display is available (neither " + unset[0] + " nor " +
                                   unset[1] + " is set).";
  }
  // With both named, Wayland comes first because the table lists it first.
  std::string text = "Cannot open " + named[0];
  if (named.size() > 1) text += " or " + named[1];
  return text + ".";
}

}  // namespace qv::gtk
